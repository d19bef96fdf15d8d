#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/snapshot/account_source.h"
#include "core/snapshot/channel_facts.h"

// The joined rooms as the snapshot sees them.
namespace brelk::snapshot {

struct JoinedRoom {
  std::string id;
  std::string name;
  std::string sort_name;              // the name in lower case, as lists sort it
  std::string kind;                   // "space", "voice" or "text"
  std::vector<std::string> children;  // spaces only
  std::vector<std::string> members;   // spaces only, joined, without the gate account
  std::uint64_t member_count = 0;
  std::uint64_t created = 0;  // spaces only: origin_server_ts of m.room.create
  bool hidden = false;        // a direct chat or a deleted room: in no list of servers and channels
  std::optional<ChannelFacts> channel{};  // text and voice rooms: none when unreadable

  bool operator==(const JoinedRoom&) const = default;
};

// The gate service account, never shown among a server's members (a setting; BRELK_GATE_USER).
std::string gate_user_id();

// A direct-message room: never a space; the own dm kind, else the m.direct listing.
bool is_dm_room(AccountSource& source, const std::string& room_id);
// The room's own direct-message kind ("friend", "group", ...); empty when it names none.
std::string dm_kind(AccountSource& source, const std::string& room_id);

// The room as the lists show it: a space with its joined members but `gate_user`; `failed` set when its
// members could not be read (none shown, read again next time).
std::shared_ptr<const JoinedRoom> listed_room(AccountSource& source, const std::string& id, bool& failed,
                                              const std::string& gate_user);

// Shared with the kept reads of the rooms: a build copies none of them.
using JoinedRooms = std::vector<std::shared_ptr<const JoinedRoom>>;
JoinedRooms collect_joined_rooms(AccountSource& source, const std::string& gate_user);

}  // namespace brelk::snapshot
