#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/rooms/local_state.h"

// A room's power levels as the community code reads them: one record, one reading rule, creators folded
// in where the room version lets them outrank everyone.
namespace brelk::rooms {

inline constexpr std::int64_t kOutrankingCreatorLevel = 1000;
inline constexpr std::int64_t kCreatorLevel = 100;

struct RoomLevels {
  std::map<std::string, std::int64_t> users{};
  std::int64_t users_default = 0;
  std::int64_t invite = 0;
  std::int64_t kick = 50;
  std::int64_t ban = 50;
  std::int64_t redact = 50;
  std::int64_t state_default = 50;
  std::int64_t space_child = 50;
  std::int64_t room_name = 50;
  std::int64_t room_topic = 50;
  std::int64_t room_avatar = 50;
  std::int64_t power_levels = 50;
  std::int64_t invite_link = 50;
  std::int64_t join_rules = 50;
  // To send a message: m.room.encrypted when listed, else m.room.message, else events_default.
  std::int64_t message = 0;

  // The `users` entry of exactly this id, else `users_default`.
  std::int64_t user_level(const std::string& user_id) const;

  bool operator==(const RoomLevels&) const = default;
};

// A JSON integer that fits 64 signed bits, or a text of decimal digits with one optional sign; anything
// else (fractions, 50.0, spaces, booleans, ...) gives `fallback`.
std::int64_t json_int_or(const nlohmann::json& value, std::int64_t fallback);

// The levels read from an m.room.power_levels content (null or a non-object: every default), without the
// creators.
RoomLevels levels_from_content(const nlohmann::json& content);

// The room version of the stored m.room.create ("1" when it names none); none without a create event.
std::optional<std::string> room_version(LocalState& state, const std::string& room_id);
// A version that reads as a decimal number of 12 or more, or one containing "hydra".
bool version_lets_creators_outrank(const std::string& version);
// Creators stand above every level (version 12 and later, "hydra"); false without a create event.
bool creators_outrank_levels(LocalState& state, const std::string& room_id);
// The create event's sender, then the text elements of `additional_creators`; empty without the event.
std::vector<std::string> room_creators(LocalState& state, const std::string& room_id);
// The room is a space (its create event's `type` is m.space).
bool room_is_space(LocalState& state, const std::string& room_id);

// The room's levels from the stored power levels; creators at 1000 where they outrank, and at 100 in a
// room without power levels. Never fails.
RoomLevels load_room_levels(LocalState& state, const std::string& room_id);

// The channel's access marks it private (`private` is the boolean true).
bool channel_is_private(LocalState& state, const std::string& room_id);
// The lowest level a private channel admits (`min_level`, default 50, clamped to 1..100); none for an
// open channel.
std::optional<std::int64_t> channel_min_level(LocalState& state, const std::string& room_id);

// The action levels the people view sends as a server's `levels`.
nlohmann::json power_level_actions_json(const RoomLevels& levels);

}  // namespace brelk::rooms
