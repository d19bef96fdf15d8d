/*
 * Sends a voice-channel order as two writes: first a room event for the member's client to act on,
 * then a state event that keeps the order on record. A failed first write ends the call, so no
 * record is made of an order that was not sent. Membership and the target's name are read from the
 * local store, without asking the homeserver.
 */
#include "core/servers/voice_kick.h"

#include "core/rooms/server_state.h"
#include "core/state/app_state.h"
#include "platform/matrix/encryption.h"
#include "platform/matrix/store/room_info.h"
#include "platform/matrix/sync_context.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

const std::string kVoiceKickType = "org.zorv.brelk.voice_kick";
const std::string kVoiceModType = "org.zorv.brelk.voice_mod";

// The target's name as the client shows it (its name, alias or members); empty for a room it does not know.
std::string room_name(const matrix::Client& client, const std::string& room_id) {
  auto sync = client.sync_context();
  const auto own = client.user_id();
  if (!sync || !own) {
    return {};
  }
  auto& store = sync->stores().state();
  auto info = matrix::store::room_info(store, room_id, *own);
  if (!info || !*info) {
    return {};
  }
  auto name = matrix::store::display_name(store, **info, *own);
  return name ? std::move(*name) : std::string();
}

}  // namespace

rt::Task<Result<void>> kick_from_voice(ServerEnv env, std::string room_id, std::string user_id,
                                       std::optional<std::string> to) {
  auto state = local_state(*env.client);
  // A room the local store does not yet show as joined is refused, even if the join has already
  // happened on the server.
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
  json record = {{"action", to ? "move" : "disconnect"}, {"ts", state::now_ms(env.clock.system_now())}};
  if (to) {
    record["to"] = *to;
    record["to_name"] = room_name(*env.client, *to);
  }
  // One state key per member, so a newer order replaces the record of the one before it.
  const std::string key = "u:" + user_id;
  (void)co_await rooms::put_state_retrying(*env.client, env.clock, room_id, kVoiceModType, key,
                                           std::move(record));
  co_return Result<void>();
}

}  // namespace brelk::servers
