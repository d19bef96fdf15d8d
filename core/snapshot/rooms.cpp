#include "core/snapshot/rooms.h"

#include <algorithm>

#include "base/env/env.h"
#include "base/text/json_read.h"
#include "base/env/env.h"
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
std::string dm_kind(AccountSource& source, const std::string& room_id) {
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

}  // namespace

std::int64_t RoomLevels::level_of(const std::string& user_id) const {
  auto found = users.find(user_id);
  return found == users.end() ? users_default : found->second;
}

std::string gate_user_id() {
  auto value = env::get("BRELK_GATE_USER");
  return value && value->starts_with("@brelk-gate:") ? *value : std::string(kGateDefault);
}

RoomLevels load_room_levels(AccountSource& source, const std::string& room_id) {
  RoomLevels levels;
  auto event = source.state_event(room_id, "m.room.power_levels", "");
  if (!event) {
    return levels;
  }
  const json& content = at(*event, "content");
  for (const auto& [user, level] : json_read::object_at(content, "users").items()) {
    if (auto v = json_read::as_i64(level)) {
      levels.users[user] = *v;
    }
  }
  levels.users_default = json_read::i64_at(content, "users_default").value_or(0);
  levels.state_default = json_read::i64_at(content, "state_default").value_or(50);
  if (auto v = json_read::i64_at(content, "events", "m.room.encrypted")) {
    levels.message_level = *v;
  } else if (auto m = json_read::i64_at(content, "events", "m.room.message")) {
    levels.message_level = *m;
  } else {
    levels.message_level = json_read::i64_at(content, "events_default").value_or(0);
  }
  return levels;
}

std::optional<std::int64_t> channel_min_level(AccountSource& source, const std::string& room_id) {
  auto event = source.state_event(room_id, "org.zorv.brelk.channel_access", "");
  if (!event) {
    return std::nullopt;
  }
  const json& content = at(*event, "content");
  if (!json_read::is_true(content, "private")) {
    return std::nullopt;
  }
  const json& raw = at(content, "min_level");
  std::int64_t level = 50;
  if (auto v = json_read::as_i64(raw)) {
    level = *v;
  } else if (raw.is_number_float()) {
    level = static_cast<std::int64_t>(std::clamp(raw.get<double>(), -1e9, 1e9));
  } else if (raw.is_string()) {
    try {
      std::size_t used = 0;
      const auto text = raw.get<std::string>();
      auto parsed = std::stoll(text, &used);
      if (used == text.size()) {
        level = parsed;
      }
    } catch (const std::exception&) {
      // An unreadable level keeps the default.
    }
  }
  return std::clamp<std::int64_t>(level, 1, 100);
}

bool room_is_deleted(AccountSource& source, const std::string& room_id, bool is_space) {
  auto event = source.state_event(room_id, "org.zorv.brelk.deleted", "");
  if (!event) {
    return false;
  }
  const auto sender = json_read::string_at(*event, "sender");
  if (json_read::object_at(*event, "content").empty() || !sender) {
    return false;
  }
  RoomLevels levels = load_room_levels(source, room_id);
  const std::int64_t needed = is_space ? 100 : std::min<std::int64_t>(levels.state_default, 50);
  return levels.level_of(*sender) >= needed;
}

bool is_dm_room(AccountSource& source, const std::string& room_id) {
  auto facts = source.room(room_id);
  if (facts && facts->create_type == "m.space") {
    return false;
  }
  return !dm_kind(source, room_id).empty() || source.marked_direct(room_id);
}

std::vector<std::string> space_child_rooms(AccountSource& source, const std::string& room_id) {
  std::vector<std::string> children;
  for (const json& event : source.state_events(room_id, "m.space.child")) {
    auto key = json_read::string_at(event, "state_key");
    if (key && !json_read::array_at(event, "content", "via").empty()) {
      children.push_back(std::move(*key));
    }
  }
  return children;
}

std::vector<JoinedRoom> collect_joined_rooms(AccountSource& source, const std::string& gate_user) {
  std::vector<JoinedRoom> rooms;
  for (const std::string& id : source.joined_rooms()) {
    JoinedRoom room;
    room.id = id;
    auto facts = source.room(id);
    room.name = facts && facts->display_name ? *facts->display_name : id;
    room.kind = room_kind(facts ? facts->create_type : std::nullopt);
    if (room.kind == "space") {
      if (auto create = source.state_event(id, "m.room.create", "")) {
        room.created = json_read::u64_at(*create, "origin_server_ts").value_or(0);
      }
      if (auto members = source.members(id, {"join"})) {
        for (auto& member : *members) {
          if (member.user_id != gate_user) {
            room.members.push_back(std::move(member.user_id));
          }
        }
      }
      room.children = space_child_rooms(source, id);
      room.member_count = room.members.size();
    } else {
      room.member_count = facts ? facts->joined_members : 0;
    }
    rooms.push_back(std::move(room));
  }
  return rooms;
}

std::set<std::string> collect_hidden_rooms(AccountSource& source) {
  std::set<std::string> hidden;
  for (const std::string& id : source.joined_rooms()) {
    if (is_dm_room(source, id)) {
      hidden.insert(id);
      continue;
    }
    auto facts = source.room(id);
    if (room_is_deleted(source, id, facts && facts->create_type == "m.space")) {
      hidden.insert(id);
    }
  }
  return hidden;
}

}  // namespace brelk::snapshot
