/*
 * Makes user table entries for users known only by id, and writes entries as JSON. A stub rests on
 * the id alone, so an id gives the same name and hue each time, and adding one never replaces an
 * entry already there.
 */
#include "core/snapshot/user_stub.h"

#include "base/text/shown_text.h"

namespace brelk::snapshot {

std::uint32_t text_hue(std::string_view text) {
  std::uint32_t h = 7;
  for (char c : text) {
    // The cast keeps bytes from 0x80 up positive where char is signed. For "ab": 7 * 31 + 97 =
    // 314, then 314 * 31 + 98 = 9832, and 9832 % 360 = 112.
    h = h * 31U + static_cast<unsigned char>(c);
  }
  return h % 360U;
}

state::UserProfile user_stub(std::string_view user_id) {
  std::string_view name = user_id;
  while (name.starts_with('@')) {
    name.remove_prefix(1);
  }
  // Without a colon, find gives npos and all that is left becomes the name.
  name = name.substr(0, name.find(':'));
  return {
      .id = std::string(user_id), .name = std::string(name), .hue = text_hue(user_id), .presence = "online"};
}

UserEntry user_entry(state::UserProfile profile) {
  if (profile.name) {
    text::cut_to_shown(*profile.name, text::kShownName);
  }
  return {.id = std::move(profile.id),
          .name = std::move(profile.name),
          .hue = profile.hue,
          .presence = std::move(profile.presence)};
}

void add_user_stub(UserTable& users, const std::string& user_id) {
  if (auto [entry, added] = users.try_emplace(user_id); added) {
    entry->second = user_entry(user_stub(user_id));
  }
}

void write_user(records::TextWriter& out, const UserEntry& user) {
  const auto text = [&](std::string_view key, const std::optional<std::string>& value) {
    if (value) {
      out.key(key);
      out.string(*value);
    }
  };
  const auto number = [&](std::string_view key, const auto& value) {
    if (value) {
      out.key(key);
      out.u64(*value);
    }
  };
  // The byte order of the keys is kept by hand here, so a new key must go in at its place.
  out.begin_object();
  text("activity", user.activity);
  text("avatar", user.avatar);
  text("avatarMxc", user.avatar_mxc);
  number("hue", user.hue);
  out.key("id");
  out.string(user.id);
  number("lastActive", user.last_active);
  text("name", user.name);
  text("presence", user.presence);
  out.end_object();
}

std::string participant_user_id(const std::map<std::string, std::string>& table, std::string_view identity) {
  if (auto found = table.find(std::string(identity)); found != table.end()) {
    return found->second;
  }
  // An identity of 8 bytes or fewer stays whole. Seven ASCII letters and a two-byte character make
  // 9 bytes, and the cut moves from 8 to 7.
  std::size_t cut = std::min<std::size_t>(identity.size(), 8);
  // Back off to the start of a character when the eighth byte is inside one.
  while (cut > 0 && cut < identity.size() && (static_cast<unsigned char>(identity[cut]) & 0xC0U) == 0x80U) {
    --cut;
  }
  return "@" + std::string(identity.substr(0, cut)) + ":livekit";
}

}  // namespace brelk::snapshot
