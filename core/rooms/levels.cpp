/*
 * Reads power levels, creators and private-channel limits from a room's stored state events.
 * load_room_levels is the main path: it reads the power-level content with defaults filled in,
 * then uses the create event to decide whether creators are raised above what that content says.
 * Numbers in the power levels and in min_level go through json_int_or, so a malformed value
 * becomes a default instead of an error. Nothing here writes to the state.
 */
#include "core/rooms/levels.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/text/json_read.h"

namespace brelk::rooms {

namespace {

using nlohmann::json;

// Digits only, with one optional leading sign ("+" allowed when `allow_minus` is false too).
template <class Int>
std::optional<Int> strict_decimal(std::string_view text, bool allow_minus) {
  bool negative = false;
  // When minus is not allowed it stays in the text, and the digit check below then refuses it:
  // "-12" is no version number.
  if (!text.empty() && (text.front() == '+' || (allow_minus && text.front() == '-'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // std::from_chars takes a leading minus but no plus, so the sign was cut off above and only a
  // minus is put back. Parsing the minus with the digits also lets the smallest 64-bit value
  // through.
  std::string digits = negative ? "-" + std::string(text) : std::string(text);
  Int value{};
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Too many digits for Int end here. As a 32-bit version, "4294967296" gives no value instead of
  // wrapping to 0.
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

StateEvent create_event(LocalState& state, const std::string& room_id) {
  return state.state_event(room_id, "m.room.create", "");
}

// The `events` entry for `type`, else `fallback`.
std::int64_t event_level(const json& content, const char* type, std::int64_t fallback) {
  return json_int_or(json_read::at(content, "events", type), fallback);
}

}  // namespace

std::int64_t RoomLevels::user_level(const std::string& user_id) const {
  auto found = users.find(user_id);
  return found == users.end() ? users_default : found->second;
}

std::int64_t json_int_or(const json& value, std::int64_t fallback) {
  if (value.is_string()) {
    return strict_decimal<std::int64_t>(value.get_ref<const std::string&>(), true).value_or(fallback);
  }
  return json_read::as_i64(value).value_or(fallback);
}

RoomLevels levels_from_content(const json& content) {
  RoomLevels levels;
  for (const auto& [user, level] : json_read::object_at(content, "users").items()) {
    // A listed user whose level cannot be read gets 0, not users_default, because the entry itself
    // still exists.
    levels.users[user] = json_int_or(level, 0);
  }
  const auto field = [&](const char* key, std::int64_t fallback) {
    return json_int_or(json_read::at(content, key), fallback);
  };
  levels.users_default = field("users_default", 0);
  levels.invite = field("invite", 0);
  levels.kick = field("kick", 50);
  levels.ban = field("ban", 50);
  levels.redact = field("redact", 50);
  levels.state_default = field("state_default", 50);
  // state_default must be read before the event levels, which fall back to it. With state_default
  // 30 and only m.room.name listed at 70, room_name is 70 and space_child is 30.
  const std::int64_t state = levels.state_default;
  levels.space_child = event_level(content, "m.space.child", state);
  levels.room_name = event_level(content, "m.room.name", state);
  levels.room_topic = event_level(content, "m.room.topic", state);
  levels.room_avatar = event_level(content, "m.room.avatar", state);
  levels.power_levels = event_level(content, "m.room.power_levels", state);
  levels.invite_link = event_level(content, "org.zorv.brelk.invite_link", state);
  levels.join_rules = event_level(content, "m.room.join_rules", state);
  // The first listed key decides, even when its value cannot be read.
  const json& events = json_read::object_at(content, "events");
  // The contains checks also guard the lookups: operator[] on a const json must not be given a key
  // that is absent.
  if (events.contains("m.room.encrypted")) {
    levels.message = json_int_or(events["m.room.encrypted"], 0);
  } else if (events.contains("m.room.message")) {
    levels.message = json_int_or(events["m.room.message"], 0);
  } else {
    levels.message = field("events_default", 0);
  }
  return levels;
}

std::optional<std::string> room_version(LocalState& state, const std::string& room_id) {
  auto create = create_event(state, room_id);
  if (!create) {
    return std::nullopt;
  }
  return json_read::string_at(*create, "content", "room_version").value_or("1");
}

bool version_lets_creators_outrank(const std::string& version) {
  // A text that reads as a number is decided by the number alone; the search for "hydra" is for
  // the rest. "12a" is no number and has no "hydra", so it gives false.
  if (auto number = strict_decimal<std::uint32_t>(version, false)) {
    return *number >= 12;
  }
  return version.find("hydra") != std::string::npos;
}

bool creators_outrank_levels(LocalState& state, const std::string& room_id) {
  auto version = room_version(state, room_id);
  return version && version_lets_creators_outrank(*version);
}

std::vector<std::string> room_creators(LocalState& state, const std::string& room_id) {
  auto create = create_event(state, room_id);
  if (!create) {
    return {};
  }
  // The sender always comes first. The additional creators are read whatever the room version is.
  std::vector<std::string> creators{json_read::text_at(*create, "sender")};
  for (auto& extra : json_read::strings_of(json_read::at(*create, "content", "additional_creators"))) {
    creators.push_back(std::move(extra));
  }
  return creators;
}

bool room_is_space(LocalState& state, const std::string& room_id) {
  auto create = create_event(state, room_id);
  // A missing type is an empty optional, which never equals "m.space", so the room counts as an
  // ordinary one.
  return create && json_read::string_at(*create, "content", "type") == "m.space";
}

namespace {

RoomLevels read_room_levels(LocalState& state, const std::string& room_id) {
  auto event = state.state_event(room_id, "m.room.power_levels", "");
  // Null stands for a room without stored power levels. An empty object is not null, so it counts
  // as power levels that list nobody.
  const json content = event ? json_read::at(*event, "content") : json();
  const bool outrank = creators_outrank_levels(state, room_id);
  RoomLevels levels = levels_from_content(content);
  // Creators are added in two cases: the version lets them outrank, or there are no power levels
  // at all. In a version 11 room with power levels, a creator has just what the content gives.
  if (outrank || content.is_null()) {
    for (const std::string& creator : room_creators(state, room_id)) {
      // Assignment replaces a level already read from the content: a creator listed at 100 in a
      // version 12 room ends at 1000. This is why the content has to be read first.
      levels.users[creator] = outrank ? kOutrankingCreatorLevel : kCreatorLevel;
    }
  }
  return levels;
}

}  // namespace

RoomLevels load_room_levels(LocalState& state, const std::string& room_id) {
  return kept_reading<&read_room_levels>(state, room_id);
}

bool channel_is_private(LocalState& state, const std::string& room_id) {
  auto event = state.state_event(room_id, "org.zorv.brelk.channel_access", "");
  return event && json_read::is_true(*event, "content", "private");
}

std::optional<std::int64_t> channel_min_level(LocalState& state, const std::string& room_id) {
  auto event = state.state_event(room_id, "org.zorv.brelk.channel_access", "");
  // This is the same test as in channel_is_private, so a level comes back exactly when that
  // function says true.
  if (!event || !json_read::is_true(*event, "content", "private")) {
    return std::nullopt;
  }
  // A stored 0 becomes 1 and 250 becomes 100, while an unreadable value such as 70.0 becomes 50.
  // The type is spelled out because the plain int bounds would not match the 64-bit value.
  return std::clamp<std::int64_t>(json_int_or(json_read::at(*event, "content", "min_level"), 50), 1, 100);
}

json power_level_actions_json(const RoomLevels& levels) {
  // The keys are shorter than the fields behind them: "state" is state_default, "channels" is
  // space_child, "power" is power_levels and "links" is invite_link. The message and join_rules
  // levels are not sent.
  return {{"invite", levels.invite},      {"kick", levels.kick},           {"ban", levels.ban},
          {"redact", levels.redact},      {"state", levels.state_default}, {"channels", levels.space_child},
          {"name", levels.room_name},     {"topic", levels.room_topic},    {"avatar", levels.room_avatar},
          {"power", levels.power_levels}, {"links", levels.invite_link}};
}

}  // namespace brelk::rooms
