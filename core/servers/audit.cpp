/*
 * Builds a server's audit log from the Matrix state events of its rooms. audit_log lists the
 * space's rooms, collects their display names, fetches one page of recent events per room and
 * passes each event to audit_entries_from_event, which compares the new content with the previous
 * one and yields at most one entry. The entries are then merged newest first and cut to a fixed
 * number. The translation is a pure function of the event, the names and whether the room is the
 * space itself; that flag matters because the same event type can mean different things in a space
 * and in a channel.
 */
#include "core/servers/audit.h"

#include <algorithm>
#include <set>

#include "base/text/json_read.h"
#include "core/rooms/server_rooms.h"
#include "platform/matrix/store/room_info.h"
#include "platform/matrix/sync_context.h"

namespace brelk::servers {

namespace {

using nlohmann::json;
using records::AuditEntry;

// Sent as the filter of the message request. A new kind of entry needs its type here as well as a
// branch in audit_entries_from_event, or its events are not requested.
const std::vector<std::string> kAuditTypes = {"m.room.member",
                                              "m.room.power_levels",
                                              "m.room.name",
                                              "m.space.child",
                                              "m.room.join_rules",
                                              "org.zorv.brelk.invite_link",
                                              "org.zorv.brelk.timeout",
                                              "org.zorv.brelk.channel_access",
                                              "org.zorv.brelk.categories",
                                              "org.zorv.brelk.voice_mute",
                                              "org.zorv.brelk.voice_mod"};

std::string text(const json& object, std::string_view key) {
  return json_read::text_at(object, key);
}

bool present(const json& value) {
  return !value.is_null();
}

bool non_empty_object(const json& value) {
  return value.is_object() && !value.empty();
}

std::string member_from_key(const std::string& key) {
  // "u:@ann:localhost" becomes "@ann:localhost"; a key without the prefix is used as it is.
  return key.starts_with("u:") ? key.substr(2) : key;
}

// A level as a role change sees it: an integer within the signed range, else 0.
std::int64_t level_in(const json& users, const std::string& user) {
  const json& value = json_read::at(users, user);
  // The unsigned test comes first because a value such as 2^63 is an integer to the JSON library
  // but does not fit the signed result; it counts as 0.
  if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX)) {
    return 0;
  }
  return value.get<std::int64_t>();
}

// The first user, in byte order, whose non-negative level changed.
std::optional<std::pair<std::string, std::string>> role_change(const json& fresh, const json& old) {
  const json& new_users = json_read::object_at(fresh, "users");
  const json& old_users = json_read::object_at(old, "users");
  // The union of both maps is needed to see users who were added or dropped. Someone listed at 50
  // before and absent now reads as "50→0".
  std::set<std::string> users;
  for (const auto& [user, _] : new_users.items()) {
    users.insert(user);
  }
  for (const auto& [user, _] : old_users.items()) {
    users.insert(user);
  }
  for (const auto& user : users) {
    const auto before = level_in(old_users, user);
    const auto after = level_in(new_users, user);
    // A change to or from a negative level is passed over and the search goes on. If several users
    // changed in one event, just the first is reported.
    if (before != after && before >= 0 && after >= 0) {
      return std::pair{user, std::to_string(before) + "→" + std::to_string(after)};
    }
  }
  return std::nullopt;
}

std::vector<std::string> category_names(const json& content) {
  std::vector<std::string> names;
  for (const json& element : json_read::array_at(content, "list")) {
    if (auto name = json_read::string_at(element, "name")) {
      names.push_back(std::move(*name));
    }
  }
  return names;
}

// Compares names alone. From [A] to [A, B] is a create of B, from [A, B] to [A, C] a rename to C,
// from [A, B] to [A] a delete of B; the same names in another order, or with other fields changed,
// count as a move.
std::pair<std::string, std::string> category_change(const json& fresh, const json& old) {
  const auto new_names = category_names(fresh);
  const auto old_names = category_names(old);
  auto missing_from = [](const std::vector<std::string>& from, const std::vector<std::string>& in) {
    return std::ranges::find_if(
        from, [&in](const std::string& name) { return std::ranges::find(in, name) == in.end(); });
  };
  // Additions are looked for first because a rename both adds and removes a name. With the
  // deletion test in front it would be told as a delete.
  if (auto added = missing_from(new_names, old_names); added != new_names.end()) {
    return {new_names.size() > old_names.size() ? "category_create" : "category_rename", *added};
  }
  if (auto removed = missing_from(old_names, new_names); removed != old_names.end()) {
    return {"category_delete", *removed};
  }
  return {"category_move", ""};
}

std::string name_of(const std::map<std::string, std::string>& names, const std::string& room) {
  const auto found = names.find(room);
  return found == names.end() ? std::string() : found->second;
}

// What a change of the space's levels tells: a role given or taken, else a new invite level.
struct Told {
  std::string action;
  std::string target;
  std::string detail;
};
std::optional<Told> space_power_change(const json& fresh, const json& old) {
  if (auto change = role_change(fresh, old)) {
    return Told{"role", change->first, change->second};
  }
  const json new_invite = json_read::at(fresh, "invite");
  // Requires earlier content, so the first power levels of a space do not count as a changed
  // invite level. The level is told as JSON, for example "invite 50".
  if (present(old) && new_invite != json_read::at(old, "invite")) {
    return Told{"server_perms", "", "invite " + new_invite.dump()};
  }
  return std::nullopt;
}

}  // namespace

std::optional<AuditEntry> audit_entries_from_event(const json& event, bool in_space,
                                                   const std::string& room_name,
                                                   const std::map<std::string, std::string>& room_names) {
  if (!event.is_object() || !event.contains("type") || !event["type"].is_string() ||
      !event.contains("sender") || !event["sender"].is_string()) {
    return std::nullopt;
  }
  const std::string type = event["type"];
  const std::string key = json_read::text_at(event, "state_key");
  const json& fresh = json_read::at(event, "content");
  const json& old = json_read::at(event, "unsigned", "prev_content");
  // A missing or unusable time becomes 0, which puts the entry at the end of the newest-first log.
  const auto ts = json_read::as_nonneg_i64(json_read::at(event, "origin_server_ts")).value_or(0);
  auto entry = [&](std::string action, std::string target, std::string detail) -> std::optional<AuditEntry> {
    return AuditEntry{ts, event["sender"], std::move(action), std::move(target), std::move(detail)};
  };

  // Without previous content this is the first name given to the room, not a rename.
  if (type == "m.room.name" && present(old)) {
    return entry(in_space ? "server_rename" : "channel_rename", room_name,
                 text(old, "name") + " → " + text(fresh, "name"));
  }
  if (type == "m.space.child" && in_space) {
    const json& via = json_read::at(fresh, "via");
    // A child without a non-empty "via" array is no longer part of the space, so such content is
    // told as a deletion. A listed child that already had content, for instance with a changed
    // order, gives no entry.
    const bool listed = via.is_array() && !via.empty();
    if (listed && !present(old)) {
      return entry("channel_create", key, name_of(room_names, key));
    }
    if (!listed) {
      return entry("channel_delete", key, name_of(room_names, key));
    }
    return std::nullopt;
  }
  if (type == "m.room.member" && in_space) {
    const auto now = text(fresh, "membership");
    const auto before = text(old, "membership");
    if (now == "ban") {
      return entry("ban", key, text(fresh, "reason"));
    }
    if (now == "leave" && before == "ban") {
      return entry("unban", key, "");
    }
    // Leaving counts as a kick when someone other than the member sent the event; this includes a
    // withdrawn invitation. The unban case stands above because it is also a "leave".
    if (now == "leave" && (before == "join" || before == "invite") && key != event["sender"]) {
      return entry("kick", key, text(fresh, "reason"));
    }
    return std::nullopt;
  }
  // What counts is crossing the line between public and not public; a change from "invite" to
  // "knock" gives no entry.
  if (type == "m.room.join_rules" && in_space && present(old) &&
      (text(fresh, "join_rule") == "public") != (text(old, "join_rule") == "public")) {
    return entry(text(fresh, "join_rule") == "public" ? "server_community" : "server_private", "", "");
  }
  // Returns in every case, so the power level branch below sees channels alone.
  if (type == "m.room.power_levels" && in_space) {
    auto told = space_power_change(fresh, old);
    return told ? entry(std::move(told->action), std::move(told->target), std::move(told->detail))
                : std::nullopt;
  }
  if (type == "m.room.power_levels" && present(old) &&
      json_read::at(fresh, "events_default") != json_read::at(old, "events_default")) {
    const json& level = json_read::at(fresh, "events_default");
    const bool read_only =
        level.is_number_integer() && (level.is_number_unsigned() || level.get<std::int64_t>() >= 1);
    return entry("channel_access", room_name, read_only ? "readonly" : "writable");
  }
  if (type == "org.zorv.brelk.timeout") {
    // Empty content means the timeout was lifted. Otherwise the detail joins the end time and the
    // reason with "|", as in "5000|spam", and a missing end time is written as 0.
    if (non_empty_object(fresh)) {
      const auto until = json_read::as_nonneg_i64(json_read::at(fresh, "until")).value_or(0);
      return entry("timeout", member_from_key(key), std::to_string(until) + "|" + text(fresh, "reason"));
    }
    return entry("untimeout", member_from_key(key), "");
  }
  if (type == "org.zorv.brelk.voice_mod") {
    const auto action = text(fresh, "action");
    if (action == "move") {
      return entry("voice_move", member_from_key(key), room_name + "|" + text(fresh, "to_name"));
    }
    if (action == "disconnect") {
      return entry("voice_disconnect", member_from_key(key), room_name);
    }
    return std::nullopt;
  }
  if (type == "org.zorv.brelk.voice_mute") {
    // Just the JSON value true counts as muted; a missing field, 1 or the string "true" gives
    // "voice_unmute".
    return entry(json_read::at(fresh, "muted") == json(true) ? "voice_mute" : "voice_unmute",
                 member_from_key(key), room_name);
  }
  if (type == "org.zorv.brelk.categories" && in_space) {
    auto [action, detail] = category_change(fresh, old);
    return entry(std::move(action), "", std::move(detail));
  }
  if (type == "org.zorv.brelk.invite_link") {
    // An emptied event marks a revoked link. Changing a link that already has content is not told,
    // which leaves the first appearance as its creation.
    if (!non_empty_object(fresh)) {
      return entry("link_revoke", key, "");
    }
    return present(old) ? std::nullopt : entry("link_create", key, "");
  }
  if (type == "org.zorv.brelk.channel_access") {
    // Shares its action with the power level branch for channels, so the detail tells the two
    // apart: "private" or "public" here, "readonly" or "writable" there.
    return entry("channel_access", room_name,
                 json_read::at(fresh, "private") == json(true) ? "private" : "public");
  }
  return std::nullopt;
}

rt::Task<Result<std::vector<AuditEntry>>> audit_log(ServerEnv env, std::string space_id) {
  auto listed = co_await rooms::space_channel_rooms(*env.client, space_id);
  if (!listed) {
    co_return fail(listed.error());
  }
  // Filled for the whole list before events are translated, because an event in the space can name
  // a channel by its id. Without a sync context the map stays empty and entries carry empty names.
  std::map<std::string, std::string> names;
  if (auto sync = env.client->sync_context()) {
    auto& store = sync->stores().state();
    const auto own = own_user_id(*env.client);
    for (const auto& room : *listed) {
      auto info = matrix::store::room_info(store, room, own);
      auto name = info && *info ? matrix::store::display_name(store, **info, own)
                                : Result<std::string>(std::string());
      names[room] = name ? *name : std::string();
    }
  }
  std::vector<AuditEntry> entries;
  const json filter = {{"types", kAuditTypes}};
  const std::string backwards = "b";
  for (const auto& room : *listed) {
    // Copied afresh for each room because the request takes it by move.
    std::optional<json> page_filter = filter;
    std::optional<std::string> newest;
    auto page =
        co_await env.client->messages(room, newest, backwards, kAuditEventsPerRoom, std::move(page_filter));
    // A room whose messages cannot be fetched is skipped, so the log can be incomplete while the
    // call still succeeds. Failing to list the rooms, by contrast, ends it with an error.
    if (!page) {
      continue;
    }
    for (const json& event : json_read::array_at(*page, "chunk")) {
      if (auto entry = audit_entries_from_event(event, room == space_id, name_of(names, room), names)) {
        entries.push_back(std::move(*entry));
      }
    }
  }
  // The sort is stable, so entries with equal times keep the order in which they were collected.
  // Cutting comes after it; doing that first would drop newer events of rooms late in the list.
  std::ranges::stable_sort(entries, std::ranges::greater{}, &AuditEntry::ts);
  if (entries.size() > kAuditEntries) {
    entries.resize(kAuditEntries);
  }
  co_return entries;
}

}  // namespace brelk::servers
