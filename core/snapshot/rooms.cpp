/*
 * Reads an account's joined rooms and shapes them for the lists. collect_joined_rooms has
 * listed_room make each room, which starts from the kept basic reading and, for a space, goes on
 * to a second kept reading that adds the members. The gate account is taken out last, on a copy,
 * so the kept readings do not depend on which account that is. The direct-message questions go
 * through kept readings of their own, which the basic reading uses to decide whether a room is
 * hidden.
 */
#include "core/snapshot/rooms.h"

#include <algorithm>

#include "base/env/env.h"
#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/rooms/space_info.h"
#include "core/snapshot/json_helpers.h"
#include "core/snapshot/kept_assembly.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

constexpr std::string_view kGateDefault = "@brelk-gate:zorv.org";

using json_read::at;

// A room without a create type and one with an unknown type both count as text, so a new type
// needs its own case here to show as anything else.
std::string room_kind(const std::optional<std::string>& create_type) {
  if (!create_type) {
    return "text";
  }
  if (*create_type == "m.space") {
    return "space";
  }
  return *create_type == "org.zorv.brelk.voice" ? "voice" : "text";
}

// The create event's own dm kind, else the kind of the room's dm marker, else "".
std::string read_dm_kind(AccountSource& source, const std::string& room_id) {
  if (auto create = source.state_event(room_id, "m.room.create", "")) {
    if (auto kind = json_read::string_at(*create, "content", "org.zorv.brelk.dm")) {
      return *kind;
    }
  }
  if (auto marker = source.state_event(room_id, "org.zorv.brelk.dm", "")) {
    if (auto kind = json_read::string_at(*marker, "content", "kind")) {
      return *kind;
    }
  }
  return "";
}

bool read_is_dm_room(AccountSource& source, const std::string& room_id) {
  auto facts = source.room(room_id);
  // The space test comes first: a space stays out of the direct chats even when it has a dm kind
  // or is listed in m.direct.
  if (facts && facts->create_type == "m.space") {
    return false;
  }
  return !dm_kind(source, room_id).empty() || source.marked_direct(room_id);
}

// Everything but a space's members.
JoinedRoom read_joined_room(AccountSource& source, const std::string& id) {
  JoinedRoom room;
  room.id = id;
  auto facts = source.room(id);
  // A room without a display name goes by its id, and sorts by it too, since the sort name is made
  // from the result.
  room.name = facts && facts->display_name ? *facts->display_name : id;
  room.sort_name = text::to_lower(room.name);
  room.kind = room_kind(facts ? facts->create_type : std::nullopt);
  // The kind decides which fields are filled. A space's member count stays 0 here until its
  // members are read.
  if (room.kind == "space") {
    if (auto create = source.state_event(id, "m.room.create", "")) {
      room.created = json_read::u64_at(*create, "origin_server_ts").value_or(0);
    }
    room.children = rooms::space_child_ids(source, id);
  } else {
    room.member_count = facts ? facts->joined_members : 0;
    room.channel = read_channel_facts(source, id, room.kind == "voice");
  }
  room.hidden = is_dm_room(source, id) || rooms::room_is_deleted(source, id);
  return room;
}

// A space with its joined members, the gate account among them when it is one.
Result<JoinedRoom> read_space_with_members(AccountSource& source, const std::string& id) {
  auto members = source.members(id, {"join"});
  // The error is passed on rather than turned into an empty list, so that listed_room can tell
  // unread members from none.
  if (!members) {
    return fail(std::move(members.error()));
  }
  // The kept reading is shared and const, so the members go into a copy of it.
  JoinedRoom room = *rooms::kept_shared<&read_joined_room>(source, id);
  room.members.reserve(members->size());
  for (MemberFacts& member : *members) {
    room.members.push_back(std::move(member.user_id));
  }
  room.member_count = room.members.size();
  return room;
}

// No room needs anything from another, so the assembled list is the list of rooms as read.
JoinedRooms assemble_rooms(const std::vector<std::string>&, const JoinedRooms& rooms) {
  return rooms;
}

}  // namespace

std::shared_ptr<const JoinedRoom> listed_room(AccountSource& source, const std::string& id, bool& failed,
                                              const std::string& gate_user) {
  auto kept = rooms::kept_shared<&read_joined_room>(source, id);
  if (kept->kind != "space") {
    return kept;
  }
  const auto space = rooms::kept_shared<&read_space_with_members>(source, id);
  if (!*space) {
    failed = true;
    return kept;  // no members read: none shown
  }
  const JoinedRoom& with_members = **space;
  if (std::ranges::find(with_members.members, gate_user) == with_members.members.end()) {
    // This pointer shares ownership of the whole kept result but points at the room inside it, so
    // the room lives as long as the pointer without being copied.
    return {space, &with_members};
  }
  // The members leave out the gate account, which the build names.
  auto room = std::make_shared<JoinedRoom>(with_members);
  std::erase(room->members, gate_user);
  // The count read with the members included the gate account: three members with it among them
  // become two.
  room->member_count = room->members.size();
  return room;
}

std::string gate_user_id() {
  auto value = env::get("BRELK_GATE_USER");
  // A setting without the expected prefix is ignored like a missing one, and the default account
  // is used.
  return value && value->starts_with("@brelk-gate:") ? *value : std::string(kGateDefault);
}

std::string dm_kind(AccountSource& source, const std::string& room_id) {
  return rooms::kept_reading<&read_dm_kind>(source, room_id);
}

bool is_dm_room(AccountSource& source, const std::string& room_id) {
  return rooms::kept_reading<&read_is_dm_room>(source, room_id);
}

JoinedRooms collect_joined_rooms(AccountSource& source, const std::string& gate_user) {
  return *kept_assembly<&listed_room, &assemble_rooms>(source, gate_user);
}

}  // namespace brelk::snapshot
