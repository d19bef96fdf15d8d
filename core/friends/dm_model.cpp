/*
 * Answers who the partner of a direct room is and what membership a user has in a room. The
 * answers come from the local store, except in server_membership, which asks the homeserver.
 * Missing data gives no value instead of an error, so a caller cannot tell why it is missing.
 */
#include "core/friends/dm_model.h"

#include "base/text/json_read.h"
#include "core/rooms/server_state.h"
#include "core/rooms/store_state.h"
#include "core/servers/server_base.h"
#include "core/snapshot/dm_rooms.h"
#include "platform/matrix/sync_context.h"

namespace brelk::friends {
namespace {

using nlohmann::json;

std::optional<std::string> listed_under(const FriendsEnv& env, const std::string& room_id) {
  auto sync = env.client->sync_context();
  if (!sync) {
    return std::nullopt;
  }
  auto map = sync->stores().state().account_data("m.direct");
  if (!map || !*map || !(*map)->is_object()) {
    return std::nullopt;
  }
  for (const auto& [user, list] : (*map)->items()) {
    // The map leads from users to rooms and is searched backwards here. A value that is no array
    // is skipped without ending the search. If two users list the room, the first key in sorted
    // order wins, "@a:x" before "@b:x".
    if (list.is_array() && std::ranges::find(list, json(room_id)) != list.end()) {
      return user;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string own_id(const FriendsEnv& env) {
  return servers::own_user_id(*env.client);
}

std::optional<std::string> own_membership(const FriendsEnv& env, const std::string& room_id) {
  auto state = servers::local_state(*env.client);
  return state ? state->membership(room_id) : std::nullopt;
}

std::optional<std::string> dm_partner(const FriendsEnv& env, const std::string& room_id) {
  if (auto user = listed_under(env, room_id)) {
    return user;
  }
  const std::string me = own_id(env);
  if (own_membership(env, room_id) == "invite") {
    if (auto own = env.account->state_event(room_id, "m.room.member", me)) {
      // The sender of the user's own invite event is the inviter. If the sender is missing or is
      // the user, the member list below decides.
      if (auto inviter = json_read::string_at(*own, "sender"); inviter && *inviter != me) {
        return inviter;
      }
    }
  }
  // "leave" is included so that a partner who has gone can still be named.
  if (auto members = env.account->members(room_id, {"join", "invite", "leave"})) {
    for (const snapshot::MemberFacts& member : *members) {
      if (member.user_id != me) {
        return member.user_id;
      }
    }
  }
  return std::nullopt;
}

std::vector<rooms::DmRoomEntry> dm_records(const FriendsEnv& env) {
  return rooms::pick_dm_per_partner(snapshot::dm_room_state(*env.account, env.account->invites()));
}

rt::Task<std::optional<std::string>> server_membership(const FriendsEnv& env, std::string room_id,
                                                       std::string user_id) {
  const std::string type = "m.room.member";
  auto answer = co_await rooms::fetch_state_json(*env.client, room_id, type, user_id);
  if (!answer || !*answer) {
    co_return std::nullopt;
  }
  // The membership may stand at the top or under "content": {"membership": "join"} and {"content":
  // {"membership": "join"}} both give "join".
  if (auto top = json_read::string_at(**answer, "membership")) {
    co_return top;
  }
  co_return json_read::string_at(**answer, "content", "membership");
}

}  // namespace brelk::friends
