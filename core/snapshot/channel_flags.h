#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/rooms/call_members.h"
#include "core/snapshot/rooms.h"

// The per-build tables of facts a channel record carries from the room's own state.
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

struct ChannelTables {
  std::unordered_map<std::string, ChannelFlags> flags;
  std::unordered_set<std::string> forums;
  std::unordered_map<std::string, VoiceMeta> voice_meta;
  rooms::CallMembershipTable call_members;  // of the voice rooms
};

// Flags and forum marks of every text and voice room. A room whose id does not parse or that the store
// does not know gets no entry (the defaults apply).
void read_channel_flags(AccountSource& source, const std::vector<JoinedRoom>& rooms, ChannelTables& tables);
// Status and member limit of every voice room.
void read_voice_meta(AccountSource& source, const std::vector<JoinedRoom>& rooms, ChannelTables& tables);
// Who is in the call of every voice room and of the `other_rooms` (direct chats), as their call-member
// state says at `now_ms`.
void read_call_members(AccountSource& source, const std::vector<JoinedRoom>& rooms,
                       const std::vector<std::string>& other_rooms, std::uint64_t now_ms,
                       ChannelTables& tables);

}  // namespace brelk::snapshot
