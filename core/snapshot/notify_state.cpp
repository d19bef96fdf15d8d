/*
 * Writes the notification state of servers and groups into a built snapshot, and updates the room
 * look-ups that outlive it. For a server or group, apply_notify_rules works out the effective
 * state and has write_room_notify_state add its keys; it needs the marks already worked out from
 * the channels. keep_room_lookups stands apart and changes tables the caller owns, so passing the
 * same ones from build to build is what lets unchanged lists be skipped.
 */
#include "core/snapshot/notify_state.h"

#include <algorithm>

#include "base/text/json_read.h"
#include "core/snapshot/channels.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;
using records::Level;

json muted_until_json(std::uint64_t until) {
  return until == records::kMutedForever ? json(-1) : json(until);
}

}  // namespace

// Adds keys but removes none: a missing key stands for the default, not muted or level "all".
void write_room_notify_state(json& entry, const RoomNotifyState& state) {
  if (state.muted) {
    entry["muted"] = true;
    entry["mutedUntil"] = muted_until_json(state.muted_until);
  }
  if (state.level != Level::all) {
    entry["notifyLevel"] = std::string(records::enum_name(state.level));
  }
}

records::RoomNotifyRule page_room_rule(const records::Rule& rule) {
  return records::RoomNotifyRule{.level = rule.level,
                                 .suppress_everyone = rule.suppress_everyone,
                                 .muted_until = rule.muted_until == records::kMutedForever
                                                    ? -1
                                                    : static_cast<std::int64_t>(rule.muted_until)};
}

void keep_room_lookups(const Snapshot& built, state::RoomParents& room_servers,
                       std::set<std::string>& dm_rooms) {
  std::vector<state::RoomParents::List> lists;
  std::vector<const ChannelList*> entries;
  lists.reserve(built.channels.size());
  entries.reserve(built.channels.size());
  for (const auto& [server_id, list] : built.channels) {
    lists.push_back({server_id, list.token()});
    entries.push_back(&list);
  }
  // The callback gets a position in `lists`, so `entries` must be filled in the same order. Its
  // pointers reach into `built` and hold for this call only.
  room_servers.update(lists, [&](std::size_t at) {
    std::vector<std::string> ids;
    ids.reserve(entries[at]->size());
    for (const ChannelEntry& entry : *entries[at]) {
      ids.push_back(entry.id);
    }
    return ids;
  });
  // One view per room: the same rooms when each is there and there are as many.
  const bool same =
      dm_rooms.size() == built.dms.size() &&
      std::ranges::all_of(built.dms, [&](const DmView& dm) { return dm_rooms.contains(dm.room_id); });
  if (!same) {
    dm_rooms.clear();
    for (const DmView& dm : built.dms) {
      dm_rooms.insert(dm.room_id);
    }
  }
}

void apply_notify_rules(Snapshot& built, const NotifyRules& rules, bool mentions_only, std::uint64_t now_ms,
                        const ServerMarks& marks) {
  const Level default_level = mentions_only ? Level::mentions : Level::all;
  json& snapshot = built.record;
  for (ServerEntry& server : built.servers) {
    json& entry = server.own;
    const std::string id = json_read::text_at(entry, "id");
    auto state = room_notify_state(rules, id, std::nullopt, false, default_level, now_ms);
    const auto mark = marks.find(id);
    if (mark != marks.end() && mark->second.mentions != 0) {
      entry["mentions"] = mark->second.mentions;
    }
    // The marks replace whatever unread flag the entry came with, so a server without a mark loses
    // it.
    if (mark != marks.end() && mark->second.unread && !state.muted) {
      entry["unread"] = true;
    } else {
      entry.erase("unread");
    }
    write_room_notify_state(entry, state);
    if (auto own = rules.find(id); own != rules.end() && own->second.suppress_everyone) {
      entry["suppressEveryone"] = true;
    }
  }
  if (auto groups = snapshot.find("groups"); groups != snapshot.end() && groups->is_array()) {
    for (json& entry : *groups) {
      if (!entry.is_object()) {
        continue;
      }
      auto state = room_notify_state(rules, json_read::text_at(entry, "roomId"), std::nullopt, true,
                                     default_level, now_ms);
      if (state.muted) {
        // The figure has to be copied before the next line zeroes it. An entry without one gets a
        // null here.
        entry["mutedUnread"] = json_read::at(entry, "unread");
        entry["unread"] = 0;
      }
      write_room_notify_state(entry, state);
    }
  }
  json kept = json::object();
  for (const auto& [room_id, rule] : rules) {
    // Rules that set nothing are left out. A mute that has run out is still listed, since its time
    // is not 0 and is not compared with the current time.
    if (rule.level || rule.suppress_everyone || rule.muted_until != 0) {
      kept[room_id] = records::to_value(page_room_rule(rule));
    }
  }
  snapshot["notify"] = {{"rules", std::move(kept)}, {"default", mentions_only ? "mentions" : "all"}};
}

}  // namespace brelk::snapshot
