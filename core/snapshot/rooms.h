#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/snapshot/account_source.h"

// The joined rooms as the snapshot sees them, and the room-state readers they are built from.
namespace brelk::snapshot {

struct JoinedRoom {
  std::string id;
  std::string name;
  std::string kind;                   // "space", "voice" or "text"
  std::vector<std::string> children;  // spaces only
  std::vector<std::string> members;   // spaces only, joined, without the gate account
  std::uint64_t member_count = 0;
  std::uint64_t created = 0;  // spaces only: origin_server_ts of m.room.create
};

// A room's power levels as far as the snapshot reads them; defaults when the event is absent.
struct RoomLevels {
  std::map<std::string, std::int64_t> users;
  std::int64_t users_default = 0;
  std::int64_t state_default = 50;
  std::int64_t message_level = 0;  // m.room.encrypted, else m.room.message, else events_default

  std::int64_t level_of(const std::string& user_id) const;
};

// The gate service account, never shown among a server's members (a setting; BRELK_GATE_USER).
std::string gate_user_id();

RoomLevels load_room_levels(AccountSource& source, const std::string& room_id);
// The level from which a private channel admits members (1..100); none for a channel that is not private.
std::optional<std::int64_t> channel_min_level(AccountSource& source, const std::string& room_id);
// A valid deletion marker from a sender with enough power.
bool room_is_deleted(AccountSource& source, const std::string& room_id, bool is_space);
// A direct-message room: never a space; the own dm kind, else the m.direct listing.
bool is_dm_room(AccountSource& source, const std::string& room_id);
// Child ids whose m.space.child carries a non-empty `via`, in the store's order.
std::vector<std::string> space_child_rooms(AccountSource& source, const std::string& room_id);

std::vector<JoinedRoom> collect_joined_rooms(AccountSource& source, const std::string& gate_user);
std::set<std::string> collect_hidden_rooms(AccountSource& source);

}  // namespace brelk::snapshot
