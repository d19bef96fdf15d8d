#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/state/user_profile.h"

// How the snapshot names a user it knows only by id.
namespace brelk::snapshot {

// A colour hue 0..359 from the text's bytes: h = 7, then h = h * 31 + byte (32-bit, wrapping).
std::uint32_t text_hue(std::string_view text);

// {id, name (the id's localpart), hue, presence "online"}.
state::UserProfile user_stub(std::string_view user_id);
nlohmann::json user_stub_json(std::string_view user_id);

// Adds the stub of `user_id` to `users` unless it already has an entry.
void add_user_stub(nlohmann::json& users, const std::string& user_id);

// The user behind a media-room identity: the table's entry, else "@" + the first 8 bytes (never
// cutting a character) + ":livekit".
std::string participant_user_id(const std::map<std::string, std::string>& table, std::string_view identity);

}  // namespace brelk::snapshot
