#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/rooms/people.h"
#include "core/snapshot/account_source.h"

// The direct-message rooms of the account with their partner and friend state, from the local store.
namespace brelk::snapshot {

// The friend state of a room from the own and the partner's markers (0 none, 1 friends, 2 request sent,
// 3 request received) and the time it goes by.
struct FriendState {
  std::uint8_t relation = 0;
  std::uint64_t ts = 0;
};
FriendState friend_state(const std::optional<rooms::FriendMarker>& own,
                         const std::optional<rooms::FriendMarker>& partner,
                         const std::string& partner_membership);

// "none", "friend", "outgoing" or "incoming".
std::string friend_state_str(std::uint8_t relation);

// Every direct-message room (not a group) among the joined rooms, then among the invitations, in the
// store's order.
std::vector<rooms::DmRoomEntry> dm_room_state(AccountSource& source, const std::vector<InviteFacts>& invites);

// The same entries with the ones the people view shows of them, picked once per list of entries.
struct DmRooms {
  std::vector<rooms::DmRoomEntry> entries;
  // Places in `entries`: one chat per partner among the joined ones talked in (no friend request pending),
  // and one per partner among them all (the friend lists').
  std::vector<std::size_t> talking;
  std::vector<std::size_t> listed;

  bool operator==(const DmRooms&) const = default;
};
DmRooms dm_rooms(std::vector<rooms::DmRoomEntry> entries);

// Shared: while no invitation is a direct chat, the joined rooms' as the kept readings made them, the same
// object from one build to the next while none of those rooms changes.
std::shared_ptr<const DmRooms> shared_dm_rooms(AccountSource& source,
                                               const std::vector<InviteFacts>& invites);

}  // namespace brelk::snapshot
