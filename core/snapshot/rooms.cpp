#include "core/snapshot/rooms.h"

#include <algorithm>

#include "base/env/env.h"
#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/rooms/space_info.h"
#include "core/snapshot/json_helpers.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

constexpr std::string_view kGateDefault = "@brelk-gate:zorv.org";

using json_read::at;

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
  room.name = facts && facts->display_name ? *facts->display_name : id;
  room.sort_name = text::to_lower(room.name);
  room.kind = room_kind(facts ? facts->create_type : std::nullopt);
  if (room.kind == "space") {
    if (auto create = source.state_event(id, "m.room.create", "")) {
      room.created = json_read::u64_at(*create, "origin_server_ts").value_or(0);
    }
    room.children = rooms::space_child_ids(source, id);
  } else {
    room.member_count = facts ? facts->joined_members : 0;
  }
  return room;
}

Result<std::vector<MemberFacts>> read_joined_members(AccountSource& source, const std::string& id) {
  return source.members(id, {"join"});
}

}  // namespace

std::string gate_user_id() {
  auto value = env::get("BRELK_GATE_USER");
  return value && value->starts_with("@brelk-gate:") ? *value : std::string(kGateDefault);
}

std::string dm_kind(AccountSource& source, const std::string& room_id) {
  return rooms::kept_reading<&read_dm_kind>(source, room_id);
}

bool is_dm_room(AccountSource& source, const std::string& room_id) {
  return rooms::kept_reading<&read_is_dm_room>(source, room_id);
}

JoinedRooms collect_joined_rooms(AccountSource& source, const std::string& gate_user) {
  const auto ids = source.shared_joined_rooms();
  JoinedRooms rooms;
  rooms.reserve(ids->size());
  for (const std::string& id : *ids) {
    auto kept = rooms::kept_shared<&read_joined_room>(source, id);
    if (kept->kind != "space") {
      rooms.push_back(std::move(kept));
      continue;
    }
    // The members leave out the gate account, which the build names: a copy of the few spaces.
    auto room = std::make_shared<JoinedRoom>(*kept);
    if (const auto members = rooms::kept_shared<&read_joined_members>(source, id); *members) {
      for (const MemberFacts& member : **members) {
        if (member.user_id != gate_user) {
          room->members.push_back(member.user_id);
        }
      }
    }
    room->member_count = room->members.size();
    rooms.push_back(std::move(room));
  }
  return rooms;
}

std::unordered_set<std::string> collect_hidden_rooms(AccountSource& source) {
  std::unordered_set<std::string> hidden;
  const auto joined = source.shared_joined_rooms();
  for (const std::string& id : *joined) {
    if (is_dm_room(source, id)) {
      hidden.insert(id);
      continue;
    }
    if (rooms::room_is_deleted(source, id)) {
      hidden.insert(id);
    }
  }
  return hidden;
}

}  // namespace brelk::snapshot
