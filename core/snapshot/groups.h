#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/rooms/call_members.h"
#include "core/rooms/people.h"
#include "core/snapshot/account_source.h"
#include "core/snapshot/pictures.h"
#include "core/snapshot/snapshot_record.h"
#include "core/state/app_state.h"

// The group chats of the people view, the own notes room among them.
namespace brelk::snapshot {

struct GroupRoom {
  std::string room_id{};
  std::vector<std::string> members{};  // joined and invited
  std::vector<std::string> creators{};
  std::optional<std::string> name{};  // none when absent, empty or blank
  std::optional<std::string> avatar{};
  std::optional<std::string> inviter{};  // an invitation's sender
  std::uint64_t ts = 0;                  // of the own membership event
  bool joined = false;
  bool saved = false;  // the own notes room

  bool operator==(const GroupRoom&) const = default;
};

// The rooms of kind "group": the joined ones, then the invitations, in the store's order.
std::vector<GroupRoom> list_group_rooms(AccountSource& source, const std::vector<InviteFacts>& invites);
// The same, shared: while no invitation is a group, the joined rooms' list as the kept readings made it.
std::shared_ptr<const std::vector<GroupRoom>> shared_group_rooms(AccountSource& source,
                                                                 const std::vector<InviteFacts>& invites);

struct GroupInputs {
  const std::vector<GroupRoom>* groups = nullptr;
  const std::vector<rooms::DmRoomEntry>* dm_records = nullptr;
  const rooms::CallMembershipTable* calls = nullptr;
  std::string own_user_id;
};

// A stub into `users` for every member of the joined groups it lacks.
void add_member_stubs(UserTable& users, const std::vector<GroupRoom>& groups);

// Writes `groups` (newest first) with their members' names from `users`, appends group invitations to
// `friends.incoming`, shows a group call under the pseudo server "dm", and drops direct and group rooms from
// `invites` (state lock held).
void put_groups(const state::AppState& state, const GroupInputs& inputs, const UserTable& users,
                Snapshot& snapshot, PictureLookup& pictures);

}  // namespace brelk::snapshot
