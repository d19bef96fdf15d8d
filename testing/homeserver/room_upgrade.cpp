// POST /rooms/{roomId}/upgrade: a replacement room of the asked version takes over the old room's
// transferable state and aliases; the old room gets a tombstone naming it and is closed to new messages
// and invites.

#include <algorithm>

#include "testing/homeserver/handlers.h"

namespace brelk::homeserver {

namespace {

// The state a replacement room takes over (members stay behind: each joins for themselves).
constexpr const char* kTransferred[] = {"m.room.server_acl",
                                        "m.room.encryption",
                                        "m.room.name",
                                        "m.room.avatar",
                                        "m.room.topic",
                                        "m.room.guest_access",
                                        "m.room.history_visibility",
                                        "m.room.join_rules",
                                        "m.room.power_levels"};

// A level written as a string, such as "50", counts as missing here and gives the fallback.
std::int64_t integer_or(const json& content, const char* key, std::int64_t fallback) {
  auto found = content.find(key);
  return found != content.end() && found->is_number_integer() ? found->get<std::int64_t>() : fallback;
}

bool supported_version(const std::string& version) {
  return version == "10" || version == "11" || version == "12";
}

}  // namespace

// All checks come before the first change, so a refused upgrade leaves both the world and the old
// room as they were. After that the order matters, since the two rooms refer to each other.
Reply Handlers::upgrade(const std::string& room_id) {
  const json& body = call_.body;
  if (!body.is_object() || !body.contains("new_version"))
    return error_reply(400, "M_MISSING_PARAM", "Missing new_version");
  if (!body["new_version"].is_string())
    return error_reply(400, "M_BAD_JSON", "new_version must be a string");
  const std::string version = body["new_version"].get<std::string>();
  if (!supported_version(version))
    return error_reply(400, "M_UNSUPPORTED_ROOM_VERSION", "Room version " + version + " is not supported");
  Room* old_room = find_room(room_id);
  if (!old_room)
    return error_reply(404, "M_NOT_FOUND", "Unknown room");
  const std::string& sender = session_.user_id;
  if (membership(*old_room, sender) != "join")
    return error_reply(403, "M_FORBIDDEN", "You aren't a member of the room");
  if (power_level(*old_room, sender) < required_level(*old_room, "m.room.tombstone", true))
    return error_reply(403, "M_FORBIDDEN", "You don't have permission to upgrade the room");

  // The id is fixed before the room exists because the tombstone must name it, while the new
  // room's create event needs the tombstone's event id. Counter 41 gives "!r42:" and the server
  // name.
  ++w_.counter_;
  const std::string new_id = "!r" + std::to_string(w_.counter_) + ":" + w_.server_name_;
  const json tombstone =
      w_.append(*old_room, sender, "m.room.tombstone",
                json{{"body", "This room has been replaced"}, {"replacement_room", new_id}}, "");

  // old_room is still used below, so inserting here must not move the rooms already stored.
  Room& room = w_.rooms_[new_id];
  room.id = new_id;
  room.version = version;
  json create = json::object();
  // Only the type is carried over from the old create event, so a space stays a space.
  if (const json* old_create = state_event(*old_room, "m.room.create", "")) {
    if ((*old_create)["content"].contains("type"))
      create["type"] = (*old_create)["content"]["type"];
  }
  create["room_version"] = version;
  // From version 11 on, the creator is the sender of the create event and the content has no such
  // field.
  if (version != "11" && version != "12")
    create["creator"] = sender;
  create["predecessor"] = {{"room_id", room_id}, {"event_id", tombstone["event_id"]}};
  w_.append(room, sender, "m.room.create", create, "");
  json member = {{"membership", "join"}};
  if (auto& profile = w_.users_[sender].profile; profile.contains("displayname"))
    member["displayname"] = profile["displayname"];
  w_.append(room, sender, "m.room.member", member, sender);
  // Types the old room never set are skipped. The events go straight to append, with the upgrading
  // user as sender, not through check_state_allowed.
  for (const char* type : kTransferred) {
    if (const json* event = state_event(*old_room, type, ""))
      w_.append(room, sender, type, (*event)["content"], "");
  }

  // The aliases follow the room, and so does its place in the directory.
  for (const auto& alias : old_room->aliases)
    w_.aliases_[alias] = new_id;
  // Emptying the old set keeps each alias with one room. The loop above reads that set, so it has
  // to run first.
  room.aliases = std::exchange(old_room->aliases, {});
  // The new room gets the old content, then the old room's event is blanked so that it no longer
  // claims the alias.
  if (const json* canonical = state_event(*old_room, "m.room.canonical_alias", "")) {
    w_.append(room, sender, "m.room.canonical_alias", (*canonical)["content"], "");
    w_.append(*old_room, sender, "m.room.canonical_alias", json::object(), "");
  }
  room.published = std::exchange(old_room->published, false);

  // Nobody below moderators sends or invites in the old room any more.
  if (const json* levels = state_event(*old_room, "m.room.power_levels", "")) {
    json content = (*levels)["content"];
    // One above the default user level, but at least 50: a users_default of 0 gives 50, one of 60
    // gives 61. A threshold that is already higher stays, so an events_default of 75 is not
    // lowered.
    const std::int64_t closed = std::max<std::int64_t>(50, integer_or(content, "users_default", 0) + 1);
    content["events_default"] = std::max(closed, integer_or(content, "events_default", 0));
    content["invite"] = std::max(closed, integer_or(content, "invite", 0));
    w_.append(*old_room, sender, "m.room.power_levels", content, "");
  }
  return Reply{.body = json{{"replacement_room", new_id}}};
}

}  // namespace brelk::homeserver
