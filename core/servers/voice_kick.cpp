#include "core/servers/voice_kick.h"

#include "base/text/json_read.h"
#include "core/rooms/server_state.h"
#include "core/state/app_state.h"
#include "platform/matrix/encryption.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

const std::string kVoiceKickType = "org.zorv.brelk.voice_kick";
const std::string kVoiceModType = "org.zorv.brelk.voice_mod";

std::string room_name(const matrix::Client& client, const std::string& room_id) {
  auto state = local_state(client);
  auto event = state ? state->state_event(room_id, kRoomName, kNoKey) : nullptr;
  return event ? json_read::text_at(*event, "content", "name") : std::string();
}

}  // namespace

rt::Task<Result<void>> kick_from_voice(ServerEnv env, std::string room_id, std::string user_id,
                                       std::optional<std::string> to) {
  auto state = local_state(*env.client);
  if (!state || state->membership(room_id) != "join") {
    co_return fail("unknown room " + room_id);
  }
  const auto now_ms = state::now_ms(env.clock.system_now());
  json order = {{"user", user_id}, {"ts", now_ms}};
  if (to) {
    order["to"] = *to;
  }
  if (auto sent = co_await matrix::send_room_event(env.client, room_id, kVoiceKickType, std::move(order));
      !sent) {
    co_return fail(std::move(sent.error()));
  }
  json record = {{"action", to ? "move" : "disconnect"}, {"ts", now_ms}};
  if (to) {
    record["to"] = *to;
    record["to_name"] = room_name(*env.client, *to);
  }
  const std::string key = "u:" + user_id;
  (void)co_await rooms::put_state_retrying(*env.client, env.clock, room_id, kVoiceModType, key,
                                           std::move(record));
  co_return Result<void>();
}

}  // namespace brelk::servers
