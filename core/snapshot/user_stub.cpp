#include "core/snapshot/user_stub.h"

namespace brelk::snapshot {

std::uint32_t text_hue(std::string_view text) {
  std::uint32_t h = 7;
  for (char c : text) {
    h = h * 31U + static_cast<unsigned char>(c);
  }
  return h % 360U;
}

state::UserProfile user_stub(std::string_view user_id) {
  std::string_view name = user_id;
  while (name.starts_with('@')) {
    name.remove_prefix(1);
  }
  name = name.substr(0, name.find(':'));
  return {
      .id = std::string(user_id), .name = std::string(name), .hue = text_hue(user_id), .presence = "online"};
}

nlohmann::json user_stub_json(std::string_view user_id) {
  return state::user_profile_json(user_stub(user_id));
}

void add_user_stub(nlohmann::json& users, const std::string& user_id) {
  if (users.is_null()) {
    users = nlohmann::json::object();
  }
  // One look-up: every server member and chat partner passes here, most of them already present.
  if (auto [entry, added] = users.get_ref<nlohmann::json::object_t&>().try_emplace(user_id); added) {
    entry->second = user_stub_json(user_id);
  }
}

std::string participant_user_id(const std::map<std::string, std::string>& table, std::string_view identity) {
  if (auto found = table.find(std::string(identity)); found != table.end()) {
    return found->second;
  }
  std::size_t cut = std::min<std::size_t>(identity.size(), 8);
  // Back off to the start of a character when the eighth byte is inside one.
  while (cut > 0 && cut < identity.size() && (static_cast<unsigned char>(identity[cut]) & 0xC0U) == 0x80U) {
    --cut;
  }
  return "@" + std::string(identity.substr(0, cut)) + ":livekit";
}

}  // namespace brelk::snapshot
