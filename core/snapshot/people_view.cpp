#include "core/snapshot/people_view.h"

namespace brelk::snapshot {

using nlohmann::json;

std::string presence_text(const people::PresenceEntry& entry) {
  if (entry.presence == "online") {
    return entry.status_msg == "dnd" ? "dnd" : "online";
  }
  return entry.presence == "unavailable" ? "idle" : "offline";
}

void apply_presence(json& users, const PeopleFacts& facts, const std::string& own_user_id) {
  if (!facts.state.presence_known || !users.is_object()) {
    return;
  }
  for (auto& [user_id, user] : users.items()) {
    if (!user.is_object()) {
      continue;
    }
    auto entry = facts.presence.find(user_id);
    if (entry == facts.presence.end()) {
      if (user_id != own_user_id) {
        user["presence"] = "offline";
      }
      continue;
    }
    user["presence"] = presence_text(entry->second);
    if (entry->second.last_active) {
      user["lastActive"] = *entry->second.last_active;
    }
  }
}

json call_view_json(const std::optional<people::CallRecord>& call) {
  if (!call) {
    return nullptr;
  }
  return {{"roomId", call->room},
          {"peer", call->peer},
          {"incoming", call->incoming},
          {"since", call->since},
          {"group", call->group ? json(*call->group) : json(nullptr)},
          {"video", call->video}};
}

void apply_voice_mutes(json& voice, const std::set<std::string>& voice_mutes,
                       const std::optional<std::string>& server_muted_room, const std::string& voice_room,
                       const std::string& own_user_id) {
  if (!voice.is_object()) {
    return;
  }
  if (auto members = voice.find("members"); members != voice.end() && members->is_array()) {
    for (json& member : *members) {
      auto user = member.find("userId");
      if (member.is_object() && user != member.end() && user->is_string() &&
          voice_mutes.contains(user->get<std::string>())) {
        member["serverMuted"] = true;
        member["muted"] = true;
        member["speaking"] = false;
      }
    }
  }
  voice["serverMuted"] = server_muted_room == voice_room || voice_mutes.contains(own_user_id);
}

}  // namespace brelk::snapshot
