#include "base/log/log.h"
#include "base/text/json_read.h"
#include "core/friends/abandoned_rooms.h"
#include "core/people/tasks/task_bodies.h"
#include "core/rooms/levels.h"
#include "core/rooms/space_info.h"
#include "core/servers/server_base.h"
#include "core/snapshot/rooms.h"

namespace brelk::people {
namespace {

using nlohmann::json;

const std::string kPinnedType = "m.room.pinned_events";

rt::Task<void> probe_presence(PeopleTaskDeps& deps, std::shared_ptr<matrix::Client> client) {
  auto own = co_await deps.presence.own_presence(std::move(client));
  if (own && *own != "offline") {
    deps.people.update([](PeopleState& s) { s.presence_known = true; });
  }
  deps.publisher.request();
}

// Joined rooms that carry a deletion marker are left; true when one was.
rt::Task<bool> leave_deleted_rooms(const friends::FriendsEnv& env) {
  bool left = false;
  for (const std::string& room : env.account->joined_rooms()) {
    if (rooms::room_is_deleted(*env.account, room)) {
      left = (co_await env.client->leave(room)).has_value() || left;
    }
  }
  co_return left;
}

// The local levels say the user may change them and pinning still needs a level above 0.
bool levels_need_pinning_fix(snapshot::AccountSource& account, const std::string& room,
                             const std::string& me) {
  auto event = account.state_event(room, servers::kPowerLevels, servers::kNoKey);
  const json content = event ? json_read::object_at(*event, "content") : json::object();
  const std::int64_t state_default = rooms::json_int_or(json_read::at(content, "state_default"), 50);
  const json& pinned = json_read::at(json_read::object_at(content, "events"), kPinnedType);
  if (rooms::json_int_or(pinned, state_default) <= 0) {
    return false;
  }
  const rooms::RoomLevels levels = rooms::load_room_levels(account, room);
  return levels.user_level(me) >= levels.power_levels;
}

// Direct rooms, groups and the notes room let every member pin; creators who outrank every level leave
// the users list. Counts the rooms looked at on the server.
rt::Task<int> normalise_dm_levels(const friends::FriendsEnv& env) {
  const std::string me = servers::own_user_id(*env.client);
  const servers::ServerEnv server{env.client, env.clock};
  int seen = 0;
  for (const std::string& room : env.account->joined_rooms()) {
    if (!snapshot::is_dm_room(*env.account, room) || !levels_need_pinning_fix(*env.account, room, me)) {
      continue;
    }
    if (auto written = co_await servers::set_event_level(server, room, kPinnedType, 0); written) {
      ++seen;
    }
  }
  co_return seen;
}

}  // namespace

rt::Task<void> run_startup_upkeep(PeopleTaskDeps deps, state::Brelk brelk,
                                  std::shared_ptr<matrix::Client> client) {
  co_await deps.clock.sleep_for(kUpkeepDelay);
  co_await probe_presence(deps, client);
  std::shared_ptr<snapshot::AccountSource> account;
  {
    auto state = co_await brelk->lock();
    if (state->client != client) {
      co_return;  // signed out, or another account meanwhile
    }
    account = state->account;
  }
  if (!account) {
    co_return;
  }
  const friends::FriendsEnv env{client, account, deps.clock, deps.direct};
  const bool left = co_await leave_deleted_rooms(env);
  const bool given_up = !(co_await friends::give_up_abandoned_rooms(env)).empty();
  if (left || given_up) {
    deps.publisher.request();
  }
  if (co_await normalise_dm_levels(env) > 0) {
    deps.publisher.request();
  }
}

}  // namespace brelk::people
