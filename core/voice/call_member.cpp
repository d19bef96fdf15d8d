#include "core/voice/call_member.h"

#include "base/text/json_read.h"

namespace brelk::voice {

using nlohmann::json;

std::string call_member_state_key(const std::string& user_id, const std::string& device_id) {
  return "_" + user_id + "_" + device_id;
}

json call_member_content(const std::string& device_id, const std::string& sfu_url, std::uint64_t created_ts,
                         const CallMemberExtras& extras) {
  return json{{"application", "m.call"},
              {"call_id", ""},
              {"created_ts", created_ts},
              {"device_id", device_id},
              {"expires", 900000},
              {"foci_preferred", json::array({json{{"livekit_service_url", sfu_url}, {"type", "livekit"}}})},
              {"focus_active", json{{"focus_selection", "oldest_membership"}, {"type", "livekit"}}},
              {"m.call.intent", "audio"},
              {"org.zorv.brelk", json{{"muted", extras.muted},
                                      {"live", extras.live},
                                      {"camera", extras.camera},
                                      {"joined", extras.joined}}},
              {"scope", "m.room"}};
}

std::optional<CallMember> parse_call_member(const json& event) {
  const std::string sender = json_read::text_at(event, "sender");
  const json& content = json_read::at(event, "content");
  const std::string device_id = json_read::text_at(content, "device_id");
  if (sender.empty() || device_id.empty() || json_read::text_at(content, "application") != "m.call") {
    return std::nullopt;
  }
  if (json_read::text_at(event, "state_key") != call_member_state_key(sender, device_id)) {
    return std::nullopt;
  }
  CallMember member{.user_id = sender, .device_id = device_id};
  const json& extras = json_read::at(content, "org.zorv.brelk");
  auto flag = [&](std::string_view key) {
    const json& value = json_read::at(extras, key);
    return value.is_boolean() && value.get<bool>();
  };
  member.extras.muted = flag("muted");
  member.extras.live = flag("live");
  member.extras.camera = flag("camera");
  const json& joined = json_read::at(extras, "joined");
  member.extras.joined =
      joined.is_number_integer() && joined.get<std::int64_t>() >= 0 ? joined.get<std::uint64_t>() : 0;
  return member;
}

}  // namespace brelk::voice
