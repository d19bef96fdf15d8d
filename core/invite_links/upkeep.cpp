#include "core/invite_links/upkeep.h"

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "core/rooms/levels.h"
#include "core/servers/timeouts.h"
#include "core/state/app_state.h"

namespace brelk::invite_links {
namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_core::invite_links";
constexpr std::string_view kMemberPrefix = "u:";

}  // namespace

rt::Task<std::vector<ServerMember>> expire_timeouts(servers::ServerEnv env) {
  std::vector<ServerMember> lifted;
  auto store = servers::local_state(*env.client);
  if (!store) {
    co_return lifted;
  }
  const std::string me = servers::own_user_id(*env.client);
  const std::uint64_t now = state::now_ms(env.clock.system_now());
  for (const std::string& space : store->joined_rooms()) {
    if (!rooms::room_is_space(*store, space)) {
      continue;
    }
    const rooms::RoomLevels levels = rooms::load_room_levels(*store, space);
    if (levels.user_level(me) < levels.power_levels) {
      continue;
    }
    std::vector<std::string> expired;
    for (const json& record : store->state_events(space, servers::kTimeoutType)) {
      const std::string key = json_read::text_at(record, "state_key");
      const auto until = json_read::as_u64(json_read::at(record, "content", "until"));
      if (!key.starts_with(kMemberPrefix) || key.size() == kMemberPrefix.size() || !until || *until > now ||
          !servers::honoured_restore_level(*store, space, record)) {
        continue;
      }
      expired.push_back(key.substr(kMemberPrefix.size()));
    }
    for (const std::string& user : expired) {
      auto done = co_await servers::lift_timeout(env, space, user);
      if (!done) {
        LOG_WARN("timeout expire {}: {}", user, done.error().chain_text());
        continue;
      }
      lifted.push_back(ServerMember{space, user});
    }
  }
  co_return lifted;
}

}  // namespace brelk::invite_links
