#include "core/snapshot/notify_state.h"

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

RoomLookups room_lookups(const Snapshot& built) {
  RoomLookups lookups;
  lookups.room_servers.reserve(entry_count(built.channels));
  for (const auto& [server_id, list] : built.channels) {  // byte order of the server ids
    for (const ChannelEntry& entry : list) {
      lookups.room_servers[entry.id] = server_id;
    }
  }
  for (const DmView& dm : built.dms) {
    lookups.dm_rooms.insert(dm.room_id);
  }
  return lookups;
}

void apply_notify_rules(Snapshot& built, const NotifyRules& rules, bool mentions_only, std::uint64_t now_ms) {
  const Level default_level = mentions_only ? Level::mentions : Level::all;
  std::set<std::string> unread_servers;
  // Without rules every channel has the state no rule gives, and no rule need be looked for.
  const RoomNotifyState no_rule = room_notify_state({}, "", std::nullopt, false, default_level, now_ms);
  for (auto& [server_id, list] : built.channels) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Most lists are kept ones, shared: one is written into only where an entry changes.
      const RoomNotifyState state =
          rules.empty() ? no_rule
                        : room_notify_state(rules, list[i].id, server_id, false, default_level, now_ms);
      const bool cleared = state.muted && list[i].unread_count != 0;
      if (cleared || !(list[i].notify == state)) {
        ChannelEntry& entry = list.edit()[i];
        entry.notify = state;
        if (cleared) {
          entry.unread_count = 0;
        }
      }
      if (list[i].unread_count != 0) {
        unread_servers.insert(server_id);
      }
    }
  }
  json& snapshot = built.record;
  for (ServerEntry& server : built.servers) {
    json& entry = server.own;
    const std::string id = json_read::text_at(entry, "id");
    auto state = room_notify_state(rules, id, std::nullopt, false, default_level, now_ms);
    if (unread_servers.contains(id) && !state.muted) {
      entry["unread"] = true;
    } else {
      entry.erase("unread");
    }
    write_room_notify_state(entry, state);
    if (auto own = rules.find(id); own != rules.end() && own->second.suppress_everyone) {
      entry["suppressEveryone"] = true;
    }
  }
  for (DmView& dm : built.dms) {
    dm.notify = room_notify_state(rules, dm.room_id, std::nullopt, true, default_level, now_ms);
    if (dm.notify.muted) {
      dm.unread = 0;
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
        entry["mutedUnread"] = json_read::at(entry, "unread");
        entry["unread"] = 0;
      }
      write_room_notify_state(entry, state);
    }
  }
  json kept = json::object();
  for (const auto& [room_id, rule] : rules) {
    if (rule.level || rule.suppress_everyone || rule.muted_until != 0) {
      kept[room_id] = records::to_value(page_room_rule(rule));
    }
  }
  snapshot["notify"] = {{"rules", std::move(kept)}, {"default", mentions_only ? "mentions" : "all"}};
}

}  // namespace brelk::snapshot
