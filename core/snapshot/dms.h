#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/rooms/call_members.h"
#include "core/rooms/people.h"
#include "core/snapshot/dm_rooms.h"
#include "core/snapshot/snapshot_record.h"
#include "core/snapshot/user_stub.h"
#include "core/state/app_state.h"

// The direct chats and the friend lists of the people view.
namespace brelk::snapshot {

// Who is in a room's call, shown on its direct chat or group entry: none for the own current call's room
// and for an empty call.
std::optional<nlohmann::json> voice_room_summary_json(const rooms::CallMembershipTable& calls,
                                                      const std::string& room_id,
                                                      const std::string& own_user_id,
                                                      const std::optional<std::string>& current_voice_room);

// The preview of a direct chat's newest message.
std::string dm_preview(const state::MessageRecord& message);

// A stub into `users` for every partner of the chats it lacks.
void add_partner_stubs(UserTable& users, const DmRooms& chats);

// The views of the chats talked in, newest first (state lock held).
std::vector<DmView> dm_views(const state::AppState& state, const DmRooms& chats,
                             const rooms::CallMembershipTable& calls, const std::string& own_user_id);
// The record's `friends` {friends, incoming, outgoing}.
void put_friends(const DmRooms& chats, Snapshot& snapshot);

// Puts the direct chats (newest first) and the record's `friends` into `snapshot` (state lock held).
void put_dms_and_friends(const state::AppState& state, const DmRooms& chats,
                         const rooms::CallMembershipTable& calls, const std::string& own_user_id,
                         Snapshot& snapshot);

}  // namespace brelk::snapshot
