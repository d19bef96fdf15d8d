#pragma once

#include <string>
#include <vector>

#include "core/rooms/call_members.h"
#include "core/snapshot/channel_facts.h"
#include "core/snapshot/rooms.h"

// Who is in the calls of the voice rooms.
namespace brelk::snapshot {

// Who is in the call of every voice room and of the `other_rooms` (direct chats), as their call-member
// state says at `now_ms`.
rooms::CallMembershipTable read_call_members(AccountSource& source, const JoinedRooms& rooms,
                                             const std::vector<std::string>& other_rooms,
                                             std::uint64_t now_ms);

}  // namespace brelk::snapshot
