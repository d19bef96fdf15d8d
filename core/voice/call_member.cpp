/*
 * Builds the JSON content of this device's call-member event from its ids, the SFU address, a
 * creation time and the member's flags.
 */
#include "core/voice/call_member.h"

namespace brelk::voice {

using nlohmann::json;

// The creation time is written as given, so a caller that rewrites the event must pass the same
// value to keep it. The flags sit under a key of their own, apart from the call's fields.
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

}  // namespace brelk::voice
