#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "base/records/notify_rules.h"
#include "core/notify/room_notify_state.h"
#include "core/snapshot/channel_marks.h"
#include "core/snapshot/snapshot_record.h"
#include "core/state/room_parents.h"

// The notification state of the snapshot's room entries and its `notify` key.
namespace brelk::snapshot {

using NotifyRules = std::map<std::string, records::Rule>;

// A room's effective state from its own rule and its server's.
using notify::room_notify_state;
using notify::RoomNotifyState;

// `muted` and `mutedUntil` (-1 for a mute without end) when muted; `notifyLevel` when not "all".
void write_room_notify_state(nlohmann::json& entry, const RoomNotifyState& state);
// The rule's keys that carry something: level, suppressEveryone, mutedUntil (-1 for no end).
records::RoomNotifyRule page_room_rule(const records::Rule& rule);

// What the desktop notifications look up between builds: channel entry id to the server id of its list
// (the list whose id sorts last wins), and the rooms of `dms`. Only the lists that changed are read again.
void keep_room_lookups(const Snapshot& snapshot, state::RoomParents& room_servers,
                       std::set<std::string>& dm_rooms);

// Servers show their channels' mentions and are unread only through unmuted channels (as `marks`, by list,
// says), every server and group gets its notification keys (mutes strip unread figures), and `notify` is
// written. The channel entries and direct chats are marked before (see channel_marks.h, kept_dms.h).
void apply_notify_rules(Snapshot& snapshot, const NotifyRules& rules, bool mentions_only,
                        std::uint64_t now_ms, const ServerMarks& marks);

}  // namespace brelk::snapshot
