#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/records/room_id.h"
#include "core/rooms/local_state.h"

// Small helpers of the people, friends and community code.
namespace brelk::rooms {

// A room id from the page: every leading "voice:" removed, then parsed as a Matrix room id.
Result<records::RoomId> parse_room_arg(std::string_view text);

// The cached profile's `name` when it is a text (even an empty one), else the id's local part.
std::string cached_display_name(const std::map<std::string, nlohmann::json>& profiles,
                                const std::string& user_id);

// Friend marker of a direct-message room: `friend` only when the JSON value true; `since` the event's
// origin_server_ts when it is a non-negative integer, else 0.
struct FriendMarker {
  bool is_friend = false;
  std::uint64_t since = 0;
  bool operator==(const FriendMarker&) const = default;
};
std::optional<FriendMarker> friend_marker(LocalState& state, const std::string& room_id,
                                          const std::string& state_key);

// Whether the room has turned end-to-end encryption on: its m.room.encryption names an algorithm. A
// call's frames are encrypted exactly where this holds, so both ends read it alike.
bool room_encrypted(LocalState& state, const std::string& room_id);

// One direct-message room as the friends lists see it.
struct DmRoomEntry {
  std::string room_id;
  std::string partner;
  std::string membership;  // the partner's
  std::string dm_kind;
  std::uint64_t time = 0;
  bool joined = false;
  std::uint8_t relation = 0;  // 0 none, 1 friends, 2 request sent, 3 request received

  bool operator==(const DmRoomEntry&) const = default;
};

// One room per partner, at the place the partner first appears: friends before a received request before
// a sent one before none, then joined, then a partner joined or invited, then the later time.
std::vector<DmRoomEntry> pick_dm_per_partner(const std::vector<DmRoomEntry>& entries);
// The same, of entries that stay where they are.
std::vector<const DmRoomEntry*> pick_dm_per_partner(const std::vector<const DmRoomEntry*>& entries);

// The own notes room: its direct-message state says `saved`, the user created it and is its only joined or
// invited member. The marker alone proves nothing: anyone may put it into a room they make and invite the
// user to.
bool is_notes_room(LocalState& state, const std::string& room_id, const std::string& me,
                   const std::vector<std::string>& present_members);

// The user is a joined member of one of `rooms` (the rooms the signed-in user has joined).
bool member_has_joined(LocalState& state, const std::vector<std::string>& rooms, const std::string& user_id);

}  // namespace brelk::rooms
