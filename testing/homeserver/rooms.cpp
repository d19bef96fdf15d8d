/*
 * Answers the room requests of the client API by reading and changing the shared world w_, where
 * one list holds the events and each room's timeline and state refer to them by index. A typical
 * handler finds the room, judges the caller by the membership and power levels in its current
 * state, then appends an event that later calls see. Membership requests go through
 * apply_membership and other state through check_state_allowed; both return an empty optional for
 * success and a ready reply for a refusal. Paging tokens are stream positions, except in the space
 * hierarchy, which counts rooms.
 */
#include <algorithm>
#include <deque>
#include <limits>

#include "testing/homeserver/filters.h"
#include "testing/homeserver/handlers.h"

namespace brelk::homeserver {

namespace {

// The largest value there is, so no configured level can exceed it. Since kicks and bans need a
// target strictly below the sender, one creator cannot remove another.
constexpr std::int64_t kCreatorLevel = std::numeric_limits<std::int64_t>::max();

// A missing key, a value of another type and a container that is not an object all give "", which
// callers treat as absent.
std::string str(const json& value, const char* key) {
  auto found = value.find(key);
  return found != value.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Reply forbidden(std::string_view message) {
  return error_reply(403, "M_FORBIDDEN", message);
}
Reply not_found(std::string_view message) {
  return error_reply(404, "M_NOT_FOUND", message);
}

// Levels may come as integers or as strings: 50 and "50" both give 50. Text that does not start
// with a number or overflows, and any other JSON type, gives the fallback.
std::int64_t level_of(const json& value, std::int64_t fallback) {
  if (value.is_number_integer())
    return value.get<std::int64_t>();
  if (value.is_string()) {
    try {
      return std::stoll(value.get<std::string>());
    } catch (...) {
      return fallback;
    }
  }
  return fallback;
}

// Keeps what the redaction rules keep for each event type.
json redacted_content(const std::string& type, const json& content) {
  // A type not listed here loses its whole content, as a message does. A member event
  // {"membership": "join", "displayname": "A"} shrinks to {"membership": "join"}, so redacting it
  // does not put the user out of the room.
  static const std::map<std::string, std::vector<std::string>> kept = {
      {"m.room.member", {"membership", "join_authorised_via_users_server"}},
      {"m.room.create", {"creator", "room_version", "type", "additional_creators"}},
      {"m.room.join_rules", {"join_rule", "allow"}},
      {"m.room.power_levels",
       {"ban", "events", "events_default", "invite", "kick", "redact", "state_default", "users",
        "users_default"}},
      {"m.room.history_visibility", {"history_visibility"}},
  };
  json result = json::object();
  if (auto found = kept.find(type); found != kept.end()) {
    for (const auto& key : found->second) {
      if (content.contains(key))
        result[key] = content[key];
    }
  }
  return result;
}

// Tells an absent limit, which gives the fallback, from an unreadable one, which gives nothing, so
// that callers can answer the latter with an error.
std::optional<std::size_t> parse_limit(const std::map<std::string, std::string>& query,
                                       std::size_t fallback) {
  auto found = query.find("limit");
  if (found == query.end())
    return fallback;
  try {
    return static_cast<std::size_t>(std::stoul(found->second));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

// Looks up without creating: indexing w_.rooms_ with an unknown id would add an empty room.
// Callers must handle null.
Room* Handlers::find_room(const std::string& room_id) {
  auto found = w_.rooms_.find(room_id);
  return found == w_.rooms_.end() ? nullptr : &found->second;
}

// Room state maps a type and state key to an index in w_.events_, so the pointer leads to the
// stored event itself, not a copy. Null means the room has never had such state.
const json* Handlers::state_event(const Room& room, const std::string& type, const std::string& key) const {
  auto found = room.state.find({type, key});
  return found == room.state.end() ? nullptr : &w_.events_[found->second].data;
}

// Returns "" for someone without a member event, which differs from "leave", the value for someone
// who left or was removed. state_get and messages rely on that difference.
std::string Handlers::membership(const Room& room, const std::string& user_id) const {
  const json* member = state_event(room, "m.room.member", user_id);
  return member ? str((*member)["content"], "membership") : "";
}

// Creators of a version 12 room come first, whatever the power levels say; then the levels event
// decides. Before such an event exists, the sender of the create event has 100 and everyone else
// 0.
std::int64_t Handlers::power_level(const Room& room, const std::string& user_id) const {
  const json* create = state_event(room, "m.room.create", "");
  if (create && room.version == "12") {
    if ((*create)["sender"] == user_id)
      return kCreatorLevel;
    for (const auto& extra : (*create)["content"].value("additional_creators", json::array())) {
      if (extra == user_id)
        return kCreatorLevel;
    }
  }
  const json* levels = state_event(room, "m.room.power_levels", "");
  if (!levels)
    return create && (*create)["sender"] == user_id ? 100 : 0;
  const json& content = (*levels)["content"];
  const json users = content.value("users", json::object());
  // A user's own entry wins over the default even when it is lower: with "@a" at 0 and
  // users_default 50, "@a" has 0.
  if (users.contains(user_id))
    return level_of(users[user_id], 0);
  return level_of(content.value("users_default", json(0)), 0);
}

// An entry for the exact type wins; otherwise state needs state_default and messages need
// events_default. With the levels create_room sets, m.room.topic has no entry and needs 50, while
// m.room.message needs 0. Without a levels event nothing is required.
std::int64_t Handlers::required_level(const Room& room, const std::string& type, bool is_state) const {
  const json* levels = state_event(room, "m.room.power_levels", "");
  if (!levels)
    return 0;
  const json& content = (*levels)["content"];
  const json events = content.value("events", json::object());
  if (events.contains(type))
    return level_of(events[type], 0);
  return is_state ? level_of(content.value("state_default", json(50)), 50)
                  : level_of(content.value("events_default", json(0)), 0);
}

// An unknown alias gives "", which find_room then fails to find. Anything not starting with "#"
// passes through unchecked, so callers still have to look the room up.
std::string Handlers::resolve_room(const std::string& room_or_alias) const {
  if (room_or_alias.starts_with("#")) {
    auto found = w_.aliases_.find(room_or_alias);
    return found == w_.aliases_.end() ? "" : found->second;
  }
  return room_or_alias;
}

json Handlers::present_unbundled(std::size_t index) const {
  // A copy, because the transaction id added below is meant for this caller alone and must not
  // enter the stored event.
  json event = w_.events_[index].data;
  auto txn = w_.event_transactions_.find(index);
  // Compares access tokens, not users: the session that sent the event gets its transaction id
  // back and can match it to its local copy, while the same user's other sessions do not.
  if (txn != w_.event_transactions_.end() && call_.access_token && txn->second.first == *call_.access_token) {
    event["unsigned"]["transaction_id"] = txn->second.second;
  }
  return event;
}

json Handlers::present(std::size_t index) const {
  json event = present_unbundled(index);
  // The key is added only when there is something to bundle, so plain events carry no empty
  // m.relations.
  if (auto bundle = bundled_relations(index, true))
    event["unsigned"]["m.relations"] = std::move(*bundle);
  return event;
}

// The reduced view of a room for someone who is not in it: four fields per event, without ids or
// timestamps. State the room lacks is left out.
json Handlers::stripped_state(const Room& room, const std::string& user_id) const {
  json events = json::array();
  for (const char* type : {"m.room.create", "m.room.name", "m.room.avatar", "m.room.topic",
                           "m.room.join_rules", "m.room.canonical_alias", "m.room.encryption"}) {
    if (const json* event = state_event(room, type, "")) {
      events.push_back({{"type", (*event)["type"]},
                        {"state_key", ""},
                        {"sender", (*event)["sender"]},
                        {"content", (*event)["content"]}});
    }
  }
  // The user's own member event comes along, so the sender of an invitation, for example, can be
  // seen.
  if (const json* member = state_event(room, "m.room.member", user_id)) {
    events.push_back({{"type", "m.room.member"},
                      {"state_key", user_id},
                      {"sender", (*member)["sender"]},
                      {"content", (*member)["content"]}});
  }
  return events;
}

// Decides whether the sender may set this state and changes nothing itself; an empty result means
// yes. Member events need other rules and are handled by apply_membership before this is reached.
std::optional<Reply> Handlers::check_state_allowed(const Room& room, const std::string& sender,
                                                   const std::string& type, const std::string& key,
                                                   const json& content) {
  if (membership(room, sender) != "join")
    return forbidden("User " + sender + " not in room " + room.id);
  if (type == "m.room.create")
    return forbidden("The room already exists");
  const std::int64_t level = power_level(room, sender);
  if (level < required_level(room, type, true)) {
    return forbidden("You don't have permission to post that to the room. user_level (" +
                     std::to_string(level) + ") < send_level (" +
                     std::to_string(required_level(room, type, true)) + ")");
  }
  // A state key starting with "@" belongs to that user, and no power level overrides this.
  if (key.starts_with("@") && key != sender)
    return forbidden("You are not allowed to set others state");
  // Power levels get a second check on what changes: nobody may touch a level above their own or
  // grant one. Without it, a user allowed to send this event could raise themselves.
  if (type == "m.room.power_levels") {
    const json* current = state_event(room, "m.room.power_levels", "");
    const json old = current ? (*current)["content"] : json::object();
    if (!content.is_object())
      return error_reply(400, "M_BAD_JSON", "Power levels must be an object");
    for (const char* field : {"users", "events"}) {
      const json before = old.value(field, json::object());
      const json after = content.value(field, json::object());
      // Keys of both versions are gathered, so that removing an entry is checked just like adding
      // or changing one.
      std::set<std::string> keys;
      for (const auto& [k, v] : before.items())
        keys.insert(k);
      for (const auto& [k, v] : after.items())
        keys.insert(k);
      for (const auto& k : keys) {
        const bool had = before.contains(k);
        const bool has = after.contains(k);
        // Unchanged entries are skipped, as the whole map is sent each time: a user at 50 may send
        // content that still lists an admin at 100.
        if (had && has && before[k] == after[k])
          continue;
        // Both the old and the new value must be within the sender's level. At level 50, raising
        // oneself to 100 fails on the new value, and deleting someone's 100 fails on the old one.
        if ((had && level_of(before[k], 0) > level) || (has && level_of(after[k], 0) > level)) {
          return forbidden("You don't have permission to change that power level");
        }
        // Here equality is enough to refuse: a user at 100 cannot lower another at 100, but can
        // lower themselves.
        if (std::string(field) == "users" && k != sender && had && level_of(before[k], 0) >= level) {
          return forbidden("You don't have permission to change the level of a user at or above your own");
        }
      }
    }
    // The single thresholds follow the same rule: at level 50, changing "ban" from 50 to 60 is
    // refused and to 40 is allowed. A field missing on one side is judged by the other side alone.
    for (const char* field :
         {"ban", "kick", "redact", "invite", "events_default", "state_default", "users_default"}) {
      const bool had = old.contains(field);
      const bool has = content.contains(field);
      if (had && has && old[field] == content[field])
        continue;
      if ((had && level_of(old[field], 0) > level) || (has && level_of(content[field], 0) > level)) {
        return forbidden("You don't have permission to change that power level");
      }
    }
  }
  return std::nullopt;
}

// Moves target to the wanted membership on behalf of sender, or returns why not. Every refusal
// comes before the append at the end, so a refused request leaves no event behind. "leave" covers
// leaving, kicking and unbanning, told apart by who acts and by the target's current membership.
std::optional<Reply> Handlers::apply_membership(Room& room, const std::string& sender,
                                                const std::string& target, const std::string& wanted,
                                                const json& extra) {
  const std::string current = membership(room, target);
  const std::int64_t sender_level = power_level(room, sender);
  const std::int64_t target_level = power_level(room, target);
  const json* levels = state_event(room, "m.room.power_levels", "");
  const json level_content = levels ? (*levels)["content"] : json::object();
  // Reads an action's threshold from the current power levels; the fallback serves both for a
  // missing key and for a value that cannot be read.
  auto needed = [&](const char* key, std::int64_t fallback) {
    return level_of(level_content.value(key, json(fallback)), fallback);
  };
  const json* join_rules = state_event(room, "m.room.join_rules", "");
  // A room without join rules counts as invite-only.
  const std::string rule = join_rules ? str((*join_rules)["content"], "join_rule") : "invite";
  // The content is built afresh, not taken from the request: beyond the reason and is_direct,
  // names and avatars come from the stored profile, so a client cannot set them here.
  json content = json{{"membership", wanted}};
  if (extra.contains("reason"))
    content["reason"] = extra["reason"];

  if (wanted == "join") {
    if (sender != target)
      return forbidden("Cannot force another user to join");
    // Checked before the join rule, so that a public room does not let a banned user back in.
    if (current == "ban")
      return forbidden("You are banned from this room");
    // Joining again while already joined is allowed and appends a fresh member event, which picks
    // up the current profile.
    bool allowed = current == "join" || current == "invite" || rule == "public";
    if (!allowed && (rule == "restricted" || rule == "knock_restricted")) {
      // join_rules cannot be null here, because a restricted rule can only have been read from it.
      // Being joined to one of the listed rooms is enough; rooms unknown to this server are passed
      // over.
      for (const auto& allow : (*join_rules)["content"].value("allow", json::array())) {
        auto other = w_.rooms_.find(str(allow, "room_id"));
        if (other != w_.rooms_.end() && membership(other->second, sender) == "join")
          allowed = true;
      }
    }
    if (!allowed)
      return forbidden("You are not invited to this room.");
    auto& profile = w_.users_[target].profile;
    if (profile.contains("displayname"))
      content["displayname"] = profile["displayname"];
    if (profile.contains("avatar_url"))
      content["avatar_url"] = profile["avatar_url"];
  } else if (wanted == "invite") {
    if (membership(room, sender) != "join")
      return forbidden("You are not in this room");
    if (current == "join")
      return forbidden(target + " is already in the room.");
    // A banned user has to be unbanned first; an invitation does not lift the ban.
    if (current == "ban")
      return forbidden(target + " is banned from the room");
    if (sender_level < needed("invite", 0))
      return forbidden("You don't have permission to invite users");
    // Has to come before the profile is read below, since indexing w_.users_ with an unknown name
    // would create that user.
    if (!w_.users_.contains(target))
      return not_found("Unknown user " + target);
    if (extra.contains("is_direct"))
      content["is_direct"] = extra["is_direct"];
    auto& profile = w_.users_[target].profile;
    if (profile.contains("displayname"))
      content["displayname"] = profile["displayname"];
  } else if (wanted == "knock") {
    if (sender != target)
      return forbidden("Cannot knock for another user");
    // Knocking needs a rule that offers it. Public rooms are refused too, as they can simply be
    // joined.
    if (rule != "knock" && rule != "knock_restricted")
      return forbidden("You are not allowed to knock on this room");
    if (current == "join" || current == "ban" || current == "invite")
      return forbidden("You cannot knock now");
  } else if (wanted == "leave") {
    // Leaving oneself needs no power level, and also turns down an invitation or takes back a
    // knock.
    if (sender == target) {
      if (current != "join" && current != "invite" && current != "knock")
        return forbidden("You are not in this room");
    } else if (current == "ban") {
      // Lifting a ban sets the membership to "leave", so the user is not back in the room but may
      // be invited or, if the rule allows it, join again. It takes the ban level, not the kick
      // level.
      if (membership(room, sender) != "join" || sender_level < needed("ban", 50)) {
        return forbidden("You don't have permission to unban");
      }
    } else {
      if (membership(room, sender) != "join")
        return forbidden("You are not in this room");
      // Removing someone includes withdrawing an invitation and rejecting a knock, so those
      // memberships qualify as well.
      if (current != "join" && current != "invite" && current != "knock") {
        return forbidden(target + " is not in the room");
      }
      // The target must be strictly below the sender: a moderator at 50 can kick a user at 0 but
      // not another moderator at 50.
      if (sender_level < needed("kick", 50) || target_level >= sender_level) {
        return forbidden("You don't have permission to kick this user");
      }
    }
  } else if (wanted == "ban") {
    if (membership(room, sender) != "join")
      return forbidden("You are not in this room");
    // The target's current membership does not matter, so someone can be banned before ever
    // joining. Banning oneself fails, as both levels are then equal.
    if (sender_level < needed("ban", 50) || target_level >= sender_level) {
      return forbidden("You don't have permission to ban this user");
    }
  } else {
    return error_reply(400, "M_BAD_JSON", "Unknown membership");
  }
  // The target is the state key and the acting user the sender, so a kick or ban shows who did it.
  w_.append(room, sender, "m.room.member", content, target);
  return std::nullopt;
}

// Builds the room by appending its first events in a fixed order: create, the creator's join,
// power levels, alias, preset state, the request's own state, name and topic, then invitations.
// Apart from the invitations, these are appended without permission checks.
Reply Handlers::create_room() {
  const json& body = call_.body;
  const std::string sender = session_.user_id;
  const std::string visibility = body.value("visibility", "private");
  std::string preset = str(body, "preset");
  // A preset in the request wins; otherwise the visibility picks one.
  if (preset.empty())
    preset = visibility == "public" ? "public_chat" : "private_chat";
  if (preset != "public_chat" && preset != "private_chat" && preset != "trusted_private_chat") {
    return error_reply(400, "M_INVALID_PARAM", "Unknown preset");
  }
  std::string alias;
  if (body.contains("room_alias_name")) {
    // The request gives the local part alone: "lobby" becomes "#lobby:" and the server name. A
    // taken alias is refused here, before the room exists.
    alias = "#" + str(body, "room_alias_name") + ":" + w_.server_name_;
    if (w_.aliases_.contains(alias))
      return error_reply(400, "M_ROOM_IN_USE", "Room alias already taken");
  }

  ++w_.counter_;
  const std::string room_id = "!r" + std::to_string(w_.counter_) + ":" + w_.server_name_;
  Room& room = w_.rooms_[room_id];
  room.id = room_id;
  room.version = body.value("room_version", std::string("10"));
  room.published = visibility == "public";

  // The request's creation content goes in first, so that the version, and the creator where there
  // is one, replace whatever the client put under those keys.
  json create = body.value("creation_content", json::object());
  create["room_version"] = room.version;
  if (room.version != "11" && room.version != "12")
    create["creator"] = sender;
  // Create and join come before everything else, because power_level and membership read them from
  // the room's state.
  w_.append(room, sender, "m.room.create", create, "");
  json member = {{"membership", "join"}};
  auto& profile = w_.users_[sender].profile;
  if (profile.contains("displayname"))
    member["displayname"] = profile["displayname"];
  w_.append(room, sender, "m.room.member", member, sender);

  json users = json::object();
  // In version 12 creators are not listed among the users: power_level ranks them by the create
  // event.
  if (room.version != "12")
    users[sender] = 100;
  // With this preset everyone invited gets the creator's usual level of 100.
  if (preset == "trusted_private_chat") {
    for (const auto& invitee : body.value("invite", json::array()))
      users[invitee.get<std::string>()] = 100;
  }
  json levels = {{"users", users},
                 {"users_default", 0},
                 {"events",
                  {{"m.room.name", 50},
                   {"m.room.power_levels", 100},
                   {"m.room.history_visibility", 100},
                   {"m.room.canonical_alias", 50},
                   {"m.room.avatar", 50},
                   {"m.room.tombstone", 100},
                   {"m.room.server_acl", 100},
                   {"m.room.encryption", 100}}},
                 {"events_default", 0},
                 {"state_default", 50},
                 {"ban", 50},
                 {"kick", 50},
                 {"redact", 50},
                 {"invite", 0},
                 {"notifications", {{"room", 50}}}};
  const json override_levels = body.value("power_level_content_override", json::object());
  // An override replaces a whole top-level key and is not merged: sending "events" with one entry
  // drops all the default entries above, and sending "users" drops the creator's.
  for (const auto& [key, value] : override_levels.items()) {
    levels[key] = value;
  }
  w_.append(room, sender, "m.room.power_levels", levels, "");
  // An alias is kept in three places that must agree: the server-wide map for lookups, the room's
  // own set, and the state event clients see.
  if (!alias.empty()) {
    w_.aliases_[alias] = room_id;
    room.aliases.insert(alias);
    w_.append(room, sender, "m.room.canonical_alias", json{{"alias", alias}}, "");
  }
  w_.append(room, sender, "m.room.join_rules",
            json{{"join_rule", preset == "public_chat" ? "public" : "invite"}}, "");
  w_.append(room, sender, "m.room.history_visibility", json{{"history_visibility", "shared"}}, "");
  if (preset != "public_chat")
    w_.append(room, sender, "m.room.guest_access", json{{"guest_access", "can_join"}}, "");
  // These follow the preset's events, so a join rule or history visibility given here replaces the
  // preset's. The name and topic fields below come later still and win over both.
  for (const auto& event : body.value("initial_state", json::array())) {
    w_.append(room, sender, str(event, "type"), event.value("content", json::object()),
              str(event, "state_key"));
  }
  if (body.contains("name"))
    w_.append(room, sender, "m.room.name", json{{"name", body["name"]}}, "");
  if (body.contains("topic"))
    w_.append(room, sender, "m.room.topic", json{{"topic", body["topic"]}}, "");
  // Invitations come last, because apply_membership judges them by the power levels set above. The
  // creator is already joined, as inviting requires.
  for (const auto& invitee : body.value("invite", json::array())) {
    json extra = json::object();
    if (body.value("is_direct", false))
      extra["is_direct"] = true;
    if (auto refused = apply_membership(room, sender, invitee.get<std::string>(), "invite", extra))
      return *refused;
  }
  return Reply{.body = json{{"room_id", room_id}}};
}

// Takes an id or an alias, and the reply names the resolved room id, which a client that joined by
// alias does not know yet.
Reply Handlers::join(const std::string& room_or_alias) {
  const std::string room_id = resolve_room(room_or_alias);
  Room* room = find_room(room_id);
  if (!room)
    return not_found("No known servers");
  if (auto refused = apply_membership(*room, session_.user_id, session_.user_id, "join", call_.body))
    return *refused;
  return Reply{.body = json{{"room_id", room_id}}};
}

// The version check reads the leading number, so "6" is refused. A version name without one reads
// as 0 and is left to the join rule.
Reply Handlers::knock(const std::string& room_or_alias) {
  const std::string room_id = resolve_room(room_or_alias);
  Room* room = find_room(room_id);
  if (!room)
    return not_found("No known servers");
  // Knocking came with room version 7: in earlier versions the membership does not exist.
  if (const auto version = std::atoi(room->version.c_str()); version >= 1 && version < 7)
    return forbidden("This room version does not support knocking");
  if (auto refused = apply_membership(*room, session_.user_id, session_.user_id, "knock", call_.body))
    return *refused;
  return Reply{.body = json{{"room_id", room_id}}};
}

Reply Handlers::leave(const std::string& room_id) {
  Room* room = find_room(room_id);
  if (!room)
    return not_found("Unknown room");
  if (auto refused = apply_membership(*room, session_.user_id, session_.user_id, "leave", call_.body))
    return *refused;
  return Reply{};
}

// Refuses while the user is joined, invited or knocking; otherwise it replies with success and
// leaves the world unchanged.
Reply Handlers::forget(const std::string& room_id) {
  Room* room = find_room(room_id);
  if (!room)
    return not_found("Unknown room");
  const std::string current = membership(*room, session_.user_id);
  if (current == "join" || current == "invite" || current == "knock") {
    return error_reply(400, "M_UNKNOWN", "User is in the room");
  }
  return Reply{};
}

// Serves the actions one user takes on another. Kick and unban both become "leave", and
// apply_membership picks the rule by the target's current membership.
Reply Handlers::membership_change(const std::string& room_id, const std::string& action) {
  Room* room = find_room(room_id);
  if (!room)
    return not_found("Unknown room");
  const std::string target = str(call_.body, "user_id");
  if (target.empty())
    return error_reply(400, "M_MISSING_PARAM", "Missing user_id");
  std::string wanted = action;
  if (action == "kick" || action == "unban")
    wanted = "leave";
  // Without this check, unbanning someone who is still in the room would turn into a kick, since
  // both end as "leave".
  if (action == "unban" && membership(*room, target) != "ban")
    return forbidden(target + " is not banned");
  if (auto refused = apply_membership(*room, session_.user_id, target, wanted, call_.body))
    return *refused;
  return Reply{};
}

// An empty result means the request asked for no delay and the caller should send at once.
// Otherwise the reply, be it the delay id or an error, is final.
std::optional<Reply> Handlers::schedule_delayed(const std::string& room_id, const std::string& type,
                                                std::optional<std::string> key) {
  auto delay = call_.query.find("org.matrix.msc4140.delay");
  if (delay == call_.query.end())
    return std::nullopt;
  std::int64_t ms = 0;
  try {
    ms = std::stoll(delay->second);
  } catch (...) {
    return error_reply(400, "M_INVALID_PARAM", "Invalid delay");
  }
  const std::string id = "syd_" + std::to_string(++w_.counter_);
  // Keeps the delay as well as the due time, so that a restart can count the full delay again:
  // 5000 asked for at time 1000 falls due at 6000.
  w_.delayed_[id] =
      DelayedEvent{id, room_id, session_.user_id, type, key.value_or(""), call_.body, ms, w_.now() + ms};
  w_.changed();
  return Reply{.body = json{{"delay_id", id}}};
}

// The order of steps matters: a repeated transaction is answered before any permission is checked,
// and a delay is considered only after the sender has passed the checks.
Reply Handlers::send(const std::string& room_id, const std::string& type, const std::string& txn) {
  Room* room = find_room(room_id);
  if (!room)
    return not_found("Unknown room");
  // The token is part of the key, so two sessions may use the same transaction id without
  // clashing. It is read without a test: this handler needs a call that carries a token.
  const std::string key = *call_.access_token + "|" + room_id + "|" + txn;
  // A retry gets the first event's id and adds nothing, even if the user has left the room or lost
  // the right to send since.
  if (auto existing = w_.transactions_.find(key); existing != w_.transactions_.end()) {
    return Reply{.body = json{{"event_id", existing->second}}};
  }
  if (membership(*room, session_.user_id) != "join") {
    return forbidden("User " + session_.user_id + " not in room " + room_id);
  }
  const std::int64_t level = power_level(*room, session_.user_id);
  if (level < required_level(*room, type, false)) {
    return forbidden("You don't have permission to post that to the room");
  }
  if (!call_.body.is_object())
    return error_reply(400, "M_BAD_JSON", "Content must be an object");
  // Comes after the checks, so scheduling an event takes the same rights as sending it now.
  if (auto delayed = schedule_delayed(room_id, type, std::nullopt))
    return *delayed;
  const json& event = w_.append(*room, session_.user_id, type, call_.body, std::nullopt);
  const std::string event_id = event["event_id"];
  w_.transactions_[key] = event_id;
  // Relies on append having put the new event last in w_.events_. This entry is what lets
  // present_unbundled return the transaction id to the sending session.
  w_.event_transactions_[w_.events_.size() - 1] = {*call_.access_token, txn};
  return Reply{.body = json{{"event_id", event_id}}};
}

Reply Handlers::state_put(const std::string& room_id, const std::string& type, const std::string& key) {
  Room* room = find_room(room_id);
  if (!room)
    return not_found("Unknown room");
  if (!call_.body.is_object())
    return error_reply(400, "M_BAD_JSON", "Content must be an object");
  // Memberships are routed away first, so the generic checks and the delay below do not apply to
  // them. The state key names the user concerned.
  if (type == "m.room.member") {
    const std::string wanted = str(call_.body, "membership");
    if (auto refused = apply_membership(*room, session_.user_id, key, wanted, call_.body))
      return *refused;
    // A successful apply_membership has just appended its event, so the last one in the list is
    // the one to report.
    return Reply{.body = json{{"event_id", w_.events_.back().data["event_id"]}}};
  }
  if (auto refused = check_state_allowed(*room, session_.user_id, type, key, call_.body))
    return *refused;
  // The key goes along, so that the delayed event is stored with the state key it was meant for.
  if (auto delayed = schedule_delayed(room_id, type, key))
    return *delayed;
  const json& event = w_.append(*room, session_.user_id, type, call_.body, key);
  if (type == "m.room.canonical_alias" && call_.body.contains("alias"))
    room->aliases.insert(str(call_.body, "alias"));
  return Reply{.body = json{{"event_id", event["event_id"]}}};
}

Reply Handlers::state_get(const std::string& room_id, const std::string& type, const std::string& key) {
  Room* room = find_room(room_id);
  // An unknown room is refused with 403 like one the user is not in, not with 404.
  if (!room)
    return forbidden("You aren't a member of the room");
  const std::string current = membership(*room, session_.user_id);
  // Those who left or were banned may still read, but someone who is merely invited or knocking
  // may not.
  if (current != "join" && current != "leave" && current != "ban") {
    return forbidden("You aren't a member of the room and weren't previously a member of the room.");
  }
  const json* event = state_event(*room, type, key);
  if (!event)
    return not_found("Event not found.");
  // Only the content is returned, not the whole event as in state_all.
  return Reply{.body = (*event)["content"]};
}

Reply Handlers::state_all(const std::string& room_id) {
  Room* room = find_room(room_id);
  if (!room || membership(*room, session_.user_id) != "join")
    return forbidden("You aren't a member of the room");
  json events = json::array();
  for (const auto& [key, index] : room->state)
    events.push_back(present(index));
  return Reply{.body = events};
}

Reply Handlers::joined_rooms() {
  json rooms = json::array();
  for (const auto& [room_id, room] : w_.rooms_) {
    if (membership(room, session_.user_id) == "join")
      rooms.push_back(room_id);
  }
  return Reply{.body = json{{"joined_rooms", rooms}}};
}

// Gives two shapes: joined_only yields an object from user id to name and avatar, otherwise a list
// of full member events that the query can narrow.
Reply Handlers::members(const std::string& room_id, bool joined_only) {
  Room* room = find_room(room_id);
  if (!room || membership(*room, session_.user_id) != "join")
    return forbidden("You aren't a member of the room");
  if (joined_only) {
    json joined = json::object();
    for (const auto& [key, index] : room->state) {
      const json& event = w_.events_[index].data;
      if (key.first != "m.room.member" || str(event["content"], "membership") != "join")
        continue;
      // A member without a name or avatar still gets both fields, set to null.
      joined[key.second] = {{"display_name", event["content"].value("displayname", json())},
                            {"avatar_url", event["content"].value("avatar_url", json())}};
    }
    return Reply{.body = json{{"joined", joined}}};
  }
  // An empty string stands for no restriction. Both filters may be given together, and
  // not_membership=leave, for example, drops those who left.
  const std::string only = call_.query.contains("membership") ? call_.query.at("membership") : "";
  const std::string not_membership =
      call_.query.contains("not_membership") ? call_.query.at("not_membership") : "";
  json chunk = json::array();
  for (const auto& [key, index] : room->state) {
    if (key.first != "m.room.member")
      continue;
    const std::string value = str(w_.events_[index].data["content"], "membership");
    if ((!only.empty() && value != only) || (!not_membership.empty() && value == not_membership))
      continue;
    chunk.push_back(present(index));
  }
  return Reply{.body = json{{"chunk", chunk}}};
}

// Returns one page of the timeline in either direction. A token is a stream position: reading
// forward starts at that position, reading backward stops short of it, so one token splits the
// timeline without overlap.
Reply Handlers::messages(const std::string& room_id) {
  Room* room = find_room(room_id);
  if (!room)
    return forbidden("You aren't a member of the room");
  const std::string current = membership(*room, session_.user_id);
  if (current != "join" && current != "leave" && current != "ban") {
    return forbidden("You aren't a member of the room");
  }
  const bool forward = call_.query.contains("dir") && call_.query.at("dir") == "f";
  if (call_.query.contains("dir") && call_.query.at("dir") != "f" && call_.query.at("dir") != "b") {
    return error_reply(400, "M_INVALID_PARAM", "Unknown dir");
  }
  auto limit = parse_limit(call_.query, 10);
  if (!limit)
    return error_reply(400, "M_INVALID_PARAM", "Invalid limit");
  json filter = json::object();
  if (call_.query.contains("filter")) {
    // Parsing is told not to throw; bad JSON comes back as a discarded value and is refused on the
    // next line.
    filter = json::parse(call_.query.at("filter"), nullptr, false);
    if (filter.is_discarded() || !filter.is_object())
      return error_reply(400, "M_BAD_JSON", "Invalid filter");
    // A field sent as null means no restriction, as servers read it; a wrong type is refused.
    if (filter.contains("limit") && !filter["limit"].is_null()) {
      if (!filter["limit"].is_number_unsigned())
        return error_reply(400, "M_INVALID_PARAM", "Invalid filter limit");
      // A limit in the filter replaces the one from the query.
      limit = filter["limit"].get<std::size_t>();
    }
    if (auto problem = room_event_filter_problem(filter))
      return error_reply(400, "M_BAD_JSON", "Invalid filter: " + *problem);
  }
  json chunk = json::array();
  // The page's events as they are kept, so that a lazy-loading filter gets their senders' members.
  std::vector<std::size_t> kept;
  // An event the filter rejects does not count towards the limit, but the loops below still move
  // the end token past it, so the next page does not go over it again.
  const auto keep = [&](std::size_t index) {
    if (!passes_event_filter(filter, w_.events_[index].data, room_id))
      return;
    chunk.push_back(present(index));
    kept.push_back(index);
  };

  // Backward reading takes events strictly before this position, so it starts one past the newest
  // to include it.
  std::uint64_t from = forward ? 0 : w_.position_ + 1;
  if (call_.query.contains("from")) {
    auto parsed = parse_stream_token(call_.query.at("from"));
    if (!parsed)
      return error_reply(400, "M_INVALID_PARAM", "Invalid from token");
    from = *parsed;
  }
  std::optional<std::uint64_t> end;
  const auto& timeline = room->timeline;
  if (forward) {
    for (std::size_t i = 0; i < timeline.size(); ++i) {
      const Event& event = w_.events_[timeline[i]];
      if (event.position < from)
        continue;
      // The first event that no longer fits becomes the next page's start. With positions 3, 5 and
      // 8 and a limit of 2, the page holds 3 and 5 and ends at 8; with a limit of 10 it ends at 9,
      // ready for newer events.
      if (chunk.size() >= *limit) {
        end = event.position;
        break;
      }
      keep(timeline[i]);
      end = event.position + 1;
    }
  } else {
    bool more = false;
    // Tests before decrementing, so the unsigned index stops at 0 without wrapping and an empty
    // timeline is passed over.
    for (std::size_t i = timeline.size(); i-- > 0;) {
      const Event& event = w_.events_[timeline[i]];
      if (event.position >= from)
        continue;
      // Seeing one more older event proves there is another page. With positions 3, 5 and 8 and a
      // limit of 2, the first page holds 8 and 5 and ends at 5; the next holds 3 and has no end.
      if (chunk.size() >= *limit) {
        more = true;
        break;
      }
      keep(timeline[i]);
      end = event.position;
    }
    if (!more)
      end.reset();  // the start of the room: no further page
  }
  json body = {{"chunk", chunk}, {"start", stream_token(from)}};
  if (end)
    body["end"] = stream_token(*end);
  // Members are added only for a filter that asks for lazy loading, and only for the senders of
  // events on this page.
  if (lazy_loads_members(filter) && !kept.empty())
    body["state"] = senders_members(*room, kept);
  return Reply{.body = body};
}

// Finds, for the senders of the given events, their member events as of the newest of those
// events, not as of now. If a sender was renamed at position 20 and the page ends at 15, the old
// name is returned.
json Handlers::senders_members(const Room& room, const std::vector<std::size_t>& events) const {
  std::set<std::string> senders;
  for (std::size_t index : events)
    senders.insert(str(w_.events_[index].data, "sender"));
  std::uint64_t latest = 0;
  for (std::size_t index : events)
    latest = std::max(latest, w_.events_[index].position);
  std::map<std::string, std::size_t> members;
  // The timeline runs from oldest to newest, so a later member event replaces an earlier one for
  // the same user.
  for (std::size_t index : room.timeline) {
    const json& data = w_.events_[index].data;
    if (w_.events_[index].position > latest)
      continue;
    if (str(data, "type") == "m.room.member" && senders.contains(str(data, "state_key")))
      members[str(data, "state_key")] = index;
  }
  json state = json::array();
  for (const auto& [user, index] : members)
    state.push_back(present(index));
  return state;
}

// Returns an event with its neighbours, tokens to page on from both ends, and the room's state at
// that point.
Reply Handlers::context(const std::string& room_id, const std::string& event_id) {
  Room* room = find_room(room_id);
  if (!room || membership(*room, session_.user_id) != "join")
    return forbidden("You aren't a member of the room");
  auto found = w_.event_index_.find(event_id);
  // The index covers all rooms, so an event that belongs to another room has to be turned away
  // here.
  if (found == w_.event_index_.end() || found->second.first != room_id)
    return not_found("Event not found.");
  auto limit = parse_limit(call_.query, 10);
  if (!limit)
    return error_reply(400, "M_INVALID_PARAM", "Invalid limit");
  const auto& timeline = room->timeline;
  // The index gives the place in the list of all events; the neighbours need the place in this
  // room's timeline. The event must be in that timeline, or the loops below would start from its
  // end.
  const auto at = std::ranges::find(timeline, found->second.second) - timeline.begin();
  // Any odd one goes to the later side: a limit of 5 gives up to 2 events before and 3 after.
  const std::size_t before_count = *limit / 2;
  const std::size_t after_count = *limit - before_count;
  json before = json::array();
  json after = json::array();
  std::ptrdiff_t first = at;
  // The index is signed so that it can pass 0 and end the loop. Events before come newest first,
  // those after oldest first.
  for (std::ptrdiff_t i = at - 1; i >= 0 && before.size() < before_count; --i) {
    before.push_back(present(timeline[static_cast<std::size_t>(i)]));
    first = i;
  }
  std::size_t last = static_cast<std::size_t>(at);
  for (std::size_t i = static_cast<std::size_t>(at) + 1; i < timeline.size() && after.size() < after_count;
       ++i) {
    after.push_back(present(timeline[i]));
    last = i;
  }
  // The state as it stood at the last event returned, as a homeserver answers it: later changes (a
  // moderator demoted since, say) are not in it.
  std::map<std::pair<std::string, std::string>, std::size_t> state_then;
  // Replays the timeline from the start, with later events replacing earlier ones of the same type
  // and key. The room's state map cannot be used, as it holds only the present.
  for (std::size_t i = 0; i <= last; ++i) {
    const json& data = w_.events_[timeline[i]].data;
    if (data.contains("state_key") && data["state_key"].is_string())
      state_then[{data.value("type", ""), data["state_key"].get<std::string>()}] = timeline[i];
  }
  json state = json::array();
  for (const auto& [key, index] : state_then)
    state.push_back(present(index));
  // The tokens fit the paging in messages. If the events returned have positions 4 to 6, start is
  // 4, from which reading backward takes what is below 4, and end is 7, from which reading forward
  // takes 7 and above.
  return Reply{
      .body = json{{"event", present(found->second.second)},
                   {"events_before", before},
                   {"events_after", after},
                   {"start", stream_token(w_.events_[timeline[static_cast<std::size_t>(first)]].position)},
                   {"end", stream_token(w_.events_[timeline[last]].position + 1)},
                   {"state", state}}};
}

Reply Handlers::event_get(const std::string& room_id, const std::string& event_id) {
  Room* room = find_room(room_id);
  if (!room || membership(*room, session_.user_id) != "join")
    return forbidden("You aren't a member of the room");
  auto found = w_.event_index_.find(event_id);
  if (found == w_.event_index_.end() || found->second.first != room_id)
    return not_found("Event not found.");
  return Reply{.body = present(found->second.second)};
}

// Appends a redaction event and then strips the target in place. The target keeps its position in
// the timeline and loses only the content its type does not protect.
Reply Handlers::redact(const std::string& room_id, const std::string& event_id, const std::string& txn) {
  Room* room = find_room(room_id);
  if (!room)
    return not_found("Unknown room");
  // The extra part keeps redactions apart from messages in the shared transaction map, so an id
  // used for one can be used again for the other.
  const std::string key = *call_.access_token + "|" + room_id + "|redact|" + txn;
  if (auto existing = w_.transactions_.find(key); existing != w_.transactions_.end()) {
    return Reply{.body = json{{"event_id", existing->second}}};
  }
  if (membership(*room, session_.user_id) != "join")
    return forbidden("You aren't a member of the room");
  auto found = w_.event_index_.find(event_id);
  if (found == w_.event_index_.end() || found->second.first != room_id)
    return not_found("Event not found.");
  json& target = w_.events_[found->second.second].data;
  const json* levels = state_event(*room, "m.room.power_levels", "");
  const std::int64_t needed = levels ? level_of((*levels)["content"].value("redact", json(50)), 50) : 50;
  // Users may redact their own events at any level; for those of others the "redact" level
  // applies, 50 if not set.
  if (target["sender"] != session_.user_id && power_level(*room, session_.user_id) < needed) {
    return forbidden("You don't have permission to redact events");
  }
  json content = json{{"redacts", event_id}};
  if (call_.body.contains("reason"))
    content["reason"] = call_.body["reason"];
  json redaction = w_.append(*room, session_.user_id, "m.room.redaction", content, std::nullopt);
  // The redacted id is given both in the content and at the top level. The variable is a copy, so
  // the stored event has to be changed separately.
  redaction["redacts"] = event_id;
  w_.events_.back().data["redacts"] = event_id;
  // Looked up again by index, because the list has grown since target was taken.
  json& original = w_.events_[found->second.second].data;
  original["content"] = redacted_content(original["type"], original["content"]);
  // Holds the whole redaction event, so a client that sees only the stripped event can tell who
  // removed it and why.
  original["unsigned"]["redacted_because"] = redaction;
  w_.transactions_[key] = redaction["event_id"];
  return Reply{.body = json{{"event_id", redaction["event_id"]}}};
}

// Two kinds of marker pass through here: the fully-read marker is stored with the user's account
// data for the room, and read receipts are stored with the room.
Reply Handlers::receipt(const std::string& room_id, const std::string& type, const std::string& event_id) {
  Room* room = find_room(room_id);
  if (!room || membership(*room, session_.user_id) != "join")
    return forbidden("You aren't a member of the room");
  if (!w_.event_index_.contains(event_id))
    return not_found("Event not found.");
  if (type == "m.fully_read") {
    w_.users_[session_.user_id].room_account_data[room_id]["m.fully_read"] = {json{{"event_id", event_id}},
                                                                              w_.next_position()};
  } else if (type == "m.read" || type == "m.read.private") {
    json receipt_data = {{"ts", w_.now()}};
    if (call_.body.contains("thread_id"))
      receipt_data["thread_id"] = call_.body["thread_id"];
    // Kept by receipt type and user, so a newer receipt replaces the older one. The receipts share
    // one position for the room, moved on with each change.
    room->receipts[type][session_.user_id] = json{{"event_id", event_id}, {"data", receipt_data}};
    room->receipts_position = w_.next_position();
  } else {
    return error_reply(400, "M_INVALID_PARAM", "Unknown receipt type");
  }
  w_.changed();
  return Reply{};
}

// Splits one request into up to three receipts. The first failure ends it, and markers set before
// that stay set.
Reply Handlers::read_markers(const std::string& room_id) {
  Room* room = find_room(room_id);
  if (!room || membership(*room, session_.user_id) != "join")
    return forbidden("You aren't a member of the room");
  for (const char* type : {"m.fully_read", "m.read", "m.read.private"}) {
    if (!call_.body.contains(type))
      continue;
    Call inner = call_;
    // A new handler starts without a session, and receipt reads the user from it, so it has to be
    // handed over.
    Handlers nested(w_, inner);
    nested.session_ = session_;
    auto reply = nested.receipt(room_id, type, str(call_.body, type));
    if (reply.status != 200)
      return reply;
  }
  return Reply{};
}

Reply Handlers::typing(const std::string& room_id, const std::string& user_id) {
  Room* room = find_room(room_id);
  if (user_id != session_.user_id)
    return forbidden("Cannot set another user's typing state");
  if (!room || membership(*room, user_id) != "join")
    return forbidden("You aren't a member of the room");
  if (call_.body.value("typing", false)) {
    // Stores the time the notice runs out, not its length: at time 1000 with no timeout given,
    // that is 31000.
    room->typing[user_id] = w_.now() + call_.body.value("timeout", 30000);
  } else {
    room->typing.erase(user_id);
  }
  // Stopping moves the position as well as starting, since both change who is typing.
  room->typing_position = w_.next_position();
  w_.changed();
  return Reply{};
}

Reply Handlers::report(const std::string& room_id, const std::string& event_id) {
  Room* room = find_room(room_id);
  auto found = w_.event_index_.find(event_id);
  // Servers answer alike for an unknown event and one the reporter cannot see.
  if (!room || membership(*room, session_.user_id) != "join" || found == w_.event_index_.end() ||
      found->second.first != room_id)
    return not_found("Event not found.");
  // The reason is kept as the JSON that was sent, whatever its type, so a reason of null can be
  // told from none at all.
  w_.reports_.push_back(ContentReport{
      .room_id = room_id,
      .event_id = event_id,
      .reporter = session_.user_id,
      .reason = call_.body.contains("reason") ? std::optional<json>(call_.body["reason"]) : std::nullopt});
  return Reply{};
}

Reply Handlers::alias_get(const std::string& alias) {
  auto found = w_.aliases_.find(alias);
  if (found == w_.aliases_.end())
    return not_found("Room alias " + alias + " not found");
  return Reply{.body = json{{"room_id", found->second}, {"servers", {w_.server_name_}}}};
}

Reply Handlers::alias_put(const std::string& alias) {
  // A taken alias is refused, even if it already points to the room asked for; it cannot be moved
  // this way.
  if (w_.aliases_.contains(alias))
    return error_reply(409, "M_UNKNOWN", "Room alias already exists");
  const std::string room_id = str(call_.body, "room_id");
  Room* room = find_room(room_id);
  if (!room || membership(*room, session_.user_id) != "join")
    return forbidden("You aren't a member of the room");
  // The server-wide map and the room's set are changed together. No canonical alias event is sent,
  // so the room's state stays as it was.
  w_.aliases_[alias] = room_id;
  room->aliases.insert(alias);
  return Reply{};
}

// Listing a room in the directory takes a member who may set its canonical alias.
Reply Handlers::directory_visibility_put(const std::string& room_id) {
  Room* room = find_room(room_id);
  if (!room)
    return error_reply(404, "M_NOT_FOUND", "Unknown room");
  // Membership alone is not enough: the level needed is that for the canonical alias, 50 with the
  // levels create_room sets by default.
  if (membership(*room, session_.user_id) != "join" ||
      power_level(*room, session_.user_id) < required_level(*room, "m.room.canonical_alias", true))
    return forbidden("You don't have permission to change the room's directory visibility");
  const std::string visibility = str(call_.body, "visibility");
  if (visibility != "public" && visibility != "private")
    return error_reply(400, "M_INVALID_PARAM", "visibility must be public or private");
  room->published = visibility == "public";
  return Reply{};
}

// Lists the published rooms with counts and names worked out from their current state. Search term
// and room types can only be given with POST.
Reply Handlers::public_rooms() {
  std::string term;
  json room_types;  // null: every type
  if (call_.method == "POST") {
    const json filter = call_.body.value("filter", json::object());
    term = filter.value("generic_search_term", "");
    room_types = filter.value("room_types", json());
  }
  // An unreadable limit in a GET falls back to 100 here instead of being refused.
  std::size_t limit =
      call_.method == "POST" ? call_.body.value("limit", 100) : parse_limit(call_.query, 100).value_or(100);
  json chunk = json::array();
  for (const auto& [id, room] : w_.rooms_) {
    if (!room.published)
      continue;
    json entry = {{"room_id", id}, {"world_readable", false}, {"guest_can_join", false}};
    std::size_t joined = 0;
    for (const auto& [key, index] : room.state) {
      if (key.first == "m.room.member" && str(w_.events_[index].data["content"], "membership") == "join")
        ++joined;
    }
    entry["num_joined_members"] = joined;
    if (const json* name = state_event(room, "m.room.name", ""))
      entry["name"] = (*name)["content"].value("name", "");
    if (const json* topic = state_event(room, "m.room.topic", "")) {
      entry["topic"] = (*topic)["content"].value("topic", "");
    }
    if (const json* rule = state_event(room, "m.room.join_rules", "")) {
      entry["join_rule"] = (*rule)["content"].value("join_rule", "");
    }
    if (const json* create = state_event(room, "m.room.create", "");
        create && (*create)["content"].contains("type")) {
      entry["room_type"] = (*create)["content"]["type"];
    }
    // Takes the first alias in the room's set, not the canonical alias event.
    if (!room.aliases.empty())
      entry["canonical_alias"] = *room.aliases.begin();
    // An ordinary room has no type and is compared as null, so a filter of [null] lists ordinary
    // rooms and leaves out spaces.
    if (room_types.is_array() && std::find(room_types.begin(), room_types.end(),
                                           entry.value("room_type", json())) == room_types.end()) {
      continue;
    }
    // The term has to occur in the name or the topic exactly as written, with case taken into
    // account.
    if (!term.empty() && entry.value("name", "").find(term) == std::string::npos &&
        entry.value("topic", "").find(term) == std::string::npos) {
      continue;
    }
    if (chunk.size() < limit)
      chunk.push_back(entry);
  }
  return Reply{.body = json{{"chunk", chunk}, {"total_room_count_estimate", chunk.size()}}};
}

// Walks a space and the rooms below it breadth first, then cuts out one page. The walk is redone
// for each request, so a token is just a number of rooms to skip, and rooms added or removed
// between two pages shift them.
Reply Handlers::hierarchy(const std::string& room_id) {
  Room* root = find_room(room_id);
  if (!root)
    return not_found("Unknown room");
  const std::string current = membership(*root, session_.user_id);
  const json* root_rule = state_event(*root, "m.room.join_rules", "");
  // As servers do: members, invited users and anyone for a public space may look.
  if (current != "join" && current != "invite" &&
      !(root_rule && str((*root_rule)["content"], "join_rule") == "public")) {
    return forbidden("You cannot view this space");
  }
  // Accepts plain digits only, so "-1" and an empty value are refused. At most nine digits are
  // allowed, which keeps the conversion from overflowing.
  const auto number = [&](const char* key, std::size_t fallback) -> std::optional<std::size_t> {
    auto found = call_.query.find(key);
    if (found == call_.query.end())
      return fallback;
    const std::string& text = found->second;
    if (text.empty() || text.size() > 9 ||
        !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    return static_cast<std::size_t>(std::stoul(text));
  };
  const auto max_depth = number("max_depth", 100);
  const auto limit = number("limit", 50);
  // A limit of 0 would give an empty page whose token never moves on. A max_depth of 0 is fine and
  // gives the root alone.
  if (!max_depth || !limit || *limit == 0)
    return error_reply(400, "M_INVALID_PARAM", "Invalid max_depth or limit");
  const bool suggested_only =
      call_.query.contains("suggested_only") && call_.query.at("suggested_only") == "true";
  // A page token names where the next page starts and the walk it belongs to, which may not change.
  const std::string walk = std::to_string(*max_depth) + (suggested_only ? "s" : "a");
  std::size_t offset = 0;
  if (auto from = call_.query.find("from"); from != call_.query.end()) {
    const std::string& token = from->second;
    const auto cut = token.find('_');
    // The token "50_100a" means skip 50 rooms in a walk of depth 100 over all children, while
    // "50_2s" belongs to depth 2 with suggested ones only. The limit is not part of it and may
    // change between pages.
    const std::string start = token.substr(0, cut);
    if (cut == std::string::npos || token.substr(cut + 1) != walk || start.empty() ||
        !std::ranges::all_of(start, [](char c) { return c >= '0' && c <= '9'; }) || start.size() > 9)
      return error_reply(400, "M_INVALID_PARAM", "Unknown pagination token");
    offset = std::stoul(start);
  }

  json rooms = json::array();
  // Spaces can contain each other or share a child. Marking rooms as they are taken up ends such
  // loops and lists each room once, at its smallest depth.
  std::set<std::string> seen;
  std::deque<std::pair<std::string, std::size_t>> queue{{room_id, 0}};
  while (!queue.empty()) {
    auto [id, depth] = queue.front();
    queue.pop_front();
    if (!seen.insert(id).second)
      continue;
    // A child unknown to this server gets no entry of its own, but stays in its parent's
    // children_state.
    Room* room = find_room(id);
    if (!room)
      continue;
    // A room the user could neither join nor peek into stays out, and so does what lies below it.
    if (id != room_id && !may_preview(*room, session_.user_id))
      continue;
    json entry = {{"room_id", id}, {"world_readable", false}, {"guest_can_join", false}};
    std::size_t joined = 0;
    json children = json::array();
    for (const auto& [key, index] : room->state) {
      const json& event = w_.events_[index].data;
      if (key.first == "m.room.member" && str(event["content"], "membership") == "join")
        ++joined;
      // A child is removed from a space by emptying its event, so a link without "via" no longer
      // counts.
      if (key.first == "m.space.child" && event["content"].contains("via")) {
        // A child that is not suggested is left out of both the list and the walk, so rooms below
        // it appear only if another path leads there.
        if (suggested_only && event["content"].value("suggested", json()) != true)
          continue;
        children.push_back({{"type", "m.space.child"},
                            {"state_key", key.second},
                            {"sender", event["sender"]},
                            {"content", event["content"]},
                            {"origin_server_ts", event["origin_server_ts"]}});
        // With a max_depth of 1 the root, at depth 0, queues its children, but they queue nothing.
        // Their own children are then visible only in children_state.
        if (depth < *max_depth)
          queue.emplace_back(key.second, depth + 1);
      }
    }
    entry["num_joined_members"] = joined;
    entry["children_state"] = children;
    if (const json* name = state_event(*room, "m.room.name", ""))
      entry["name"] = (*name)["content"].value("name", "");
    if (const json* topic = state_event(*room, "m.room.topic", "")) {
      entry["topic"] = (*topic)["content"].value("topic", "");
    }
    if (const json* rule = state_event(*room, "m.room.join_rules", "")) {
      entry["join_rule"] = (*rule)["content"].value("join_rule", "");
    }
    if (const json* visibility = state_event(*room, "m.room.history_visibility", "")) {
      entry["world_readable"] = str((*visibility)["content"], "history_visibility") == "world_readable";
    }
    if (const json* create = state_event(*room, "m.room.create", "");
        create && (*create)["content"].contains("type")) {
      entry["room_type"] = (*create)["content"]["type"];
    }
    rooms.push_back(entry);
  }
  json page = json::array();
  // An offset past the end gives an empty page without a next token.
  for (std::size_t i = offset; i < rooms.size() && page.size() < *limit; ++i)
    page.push_back(rooms[i]);
  json body = {{"rooms", page}};
  // For 120 rooms and a limit of 50 the tokens are "50_100a" and "100_100a"; the third page holds
  // the last 20 and has none.
  if (offset + page.size() < rooms.size())
    body["next_batch"] = std::to_string(offset + page.size()) + "_" + walk;
  return Reply{.body = body};
}

// Tells whether a room may be shown to someone who found it through a space: they are in it or
// invited, could join or knock, or its history is open to the world.
bool Handlers::may_preview(const Room& room, const std::string& user_id) const {
  const std::string current = membership(room, user_id);
  if (current == "join" || current == "invite")
    return true;
  const json* rules = state_event(room, "m.room.join_rules", "");
  // As in apply_membership, missing join rules mean invite-only, so such a room stays hidden from
  // outsiders unless its history is world-readable.
  const std::string rule = rules ? str((*rules)["content"], "join_rule") : "invite";
  if (rule == "public" || rule == "knock" || rule == "knock_restricted")
    return true;
  if (const json* visibility = state_event(room, "m.room.history_visibility", "");
      visibility && str((*visibility)["content"], "history_visibility") == "world_readable")
    return true;
  if (rule == "restricted") {
    // The rules are known to exist here, as the rule was read from them. The same test decides in
    // apply_membership whether a join is allowed, so a room shown for this reason can also be
    // joined, unless the user is banned.
    for (const auto& allow : (*rules)["content"].value("allow", json::array())) {
      auto other = w_.rooms_.find(str(allow, "room_id"));
      if (other != w_.rooms_.end() && membership(other->second, user_id) == "join")
        return true;
    }
  }
  return false;
}

// Cancels, restarts or sends a scheduled event. Someone else's delay id gets the same answer as an
// unknown one.
Reply Handlers::delayed_action(const std::string& delay_id) {
  auto found = w_.delayed_.find(delay_id);
  if (found == w_.delayed_.end() || found->second.sender != session_.user_id) {
    return not_found("Delayed event not found");
  }
  const std::string action = str(call_.body, "action");
  if (action == "cancel") {
    w_.delayed_.erase(found);
  } else if (action == "restart") {
    // The full delay counts again from now, whatever was left of it, so regular restarts keep the
    // event from being sent.
    found->second.fires_at_ms = w_.now() + found->second.delay_ms;
  } else if (action == "send") {
    // Makes the event due now and leaves it to the same routine that sends other due events. The
    // entry may be gone afterwards, so found must not be used again.
    found->second.fires_at_ms = w_.now();
    w_.fire_due_delayed_events();
  } else {
    return error_reply(400, "M_INVALID_PARAM", "Unknown action");
  }
  w_.changed();
  return Reply{};
}

Reply Handlers::rtc_transports() {
  return Reply{.body = json{{"rtc_transports", w_.rtc_transports_}}};
}

}  // namespace brelk::homeserver
