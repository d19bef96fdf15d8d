#include "core/friends/abandoned_rooms.h"

#include "core/friends/dm_model.h"
#include "core/servers/server_base.h"
#include "core/snapshot/dm_rooms.h"

namespace brelk::friends {

rt::Task<std::vector<std::string>> give_up_abandoned_rooms(const FriendsEnv& env) {
  std::vector<std::string> given_up;
  const auto records = snapshot::dm_room_state(*env.account, env.account->invites());
  for (const rooms::DmRoomEntry& record : records) {
    if (record.dm_kind != "friend" || !record.joined || record.membership != "leave" ||
        !records::RoomId::parse(record.room_id) || !servers::room_known(*env.client, record.room_id) ||
        rooms::friend_marker(*env.account, record.room_id, record.partner)) {
      continue;
    }
    // The store says "leave" also when it holds no member event of the partner yet.
    const auto confirmed = co_await server_membership(env, record.room_id, record.partner);
    if (confirmed != "leave") {
      continue;
    }
    co_await env.direct.remove(*env.client, record.room_id);
    if (!co_await env.client->leave(record.room_id)) {
      continue;  // tried again on the next pass
    }
    (void)co_await env.client->forget(record.room_id);
    given_up.push_back(record.room_id);
  }
  co_return given_up;
}

}  // namespace brelk::friends
