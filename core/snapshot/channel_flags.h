#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/rooms/call_members.h"
#include "core/snapshot/rooms.h"

// The facts a channel record carries from the room's own state.
namespace brelk::snapshot {

struct ChannelFlags {
  bool is_private = false;
  bool read_only = false;
  bool can_send = true;
  std::int64_t min_level = 0;
};

struct VoiceMeta {
  std::string status;
  std::uint64_t limit = 0;  // 0..99
};

// What a channel's entry shows of its room's own state.
struct ChannelFacts {
  ChannelFlags flags;
  bool forum = false;  // shown on text channels
  VoiceMeta meta;      // shown on voice channels
};

// The facts of a text or voice room, kept with the room's reads; none (the defaults apply) for a room whose
// id does not parse or that the store does not know.
std::shared_ptr<const std::optional<ChannelFacts>> channel_facts(AccountSource& source,
                                                                 const JoinedRoom& room);

// Who is in the call of every voice room and of the `other_rooms` (direct chats), as their call-member
// state says at `now_ms`.
rooms::CallMembershipTable read_call_members(AccountSource& source, const JoinedRooms& rooms,
                                             const std::vector<std::string>& other_rooms,
                                             std::uint64_t now_ms);

}  // namespace brelk::snapshot
