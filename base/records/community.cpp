/*
 * Turns friendship states and id and name pairs into the JSON that server records are shown with.
 */
#include "base/records/community.h"

namespace brelk::records {

nlohmann::json friend_state_str(FriendState state) {
  switch (state) {
    case FriendState::friend_:
      return "friend";
    case FriendState::outgoing:
      return "outgoing";
    case FriendState::incoming:
      return "incoming";
    // Also catches stored bytes outside the enum, such as 7.
    default:
      return "none";
  }
}

void id_name_objects(nlohmann::json& out, const std::vector<std::pair<std::string, std::string>>& items) {
  // Repeated ids are kept, and an empty list leaves `out` untouched.
  for (const auto& [id, name] : items) {
    nlohmann::json item = nlohmann::json::object();
    item["id"] = id;
    item["name"] = name;
    out.push_back(std::move(item));
  }
}

}  // namespace brelk::records
