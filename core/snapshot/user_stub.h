#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/records/text_writer.h"
#include "core/state/user_profile.h"

// How the snapshot names a user it knows only by id.
namespace brelk::snapshot {

// A colour hue 0..359 from the text's bytes: h = 7, then h = h * 31 + byte (32-bit, wrapping).
std::uint32_t text_hue(std::string_view text);

// {id, name (the id's localpart), hue, presence "online"}.
state::UserProfile user_stub(std::string_view user_id);

// A user as the snapshot shows them: the parts known. Kept typed until the record's text is written, as
// the channel lists are: every build makes one for every user it names.
struct UserEntry {
  std::string id{};
  std::optional<std::string> name{};
  std::optional<std::uint32_t> hue{};
  std::optional<std::string> presence{};
  std::optional<std::uint64_t> last_active{};
  std::optional<std::string> avatar_mxc{};
  std::optional<std::string> avatar{};  // a data URL of the avatar's thumbnail
  std::optional<std::string> activity{};

  bool operator==(const UserEntry&) const = default;
};

// By user id, in byte order.
using UserTable = std::map<std::string, UserEntry, std::less<>>;

UserEntry user_entry(state::UserProfile profile);

// Adds the stub of `user_id` to `users` unless it already has an entry.
void add_user_stub(UserTable& users, const std::string& user_id);

// One entry of the record's `users`, keys in byte order.
void write_user(records::TextWriter& out, const UserEntry& user);

// The user behind a media-room identity: the table's entry, else "@" + the first 8 bytes (never
// cutting a character) + ":livekit".
std::string participant_user_id(const std::map<std::string, std::string>& table, std::string_view identity);

}  // namespace brelk::snapshot
