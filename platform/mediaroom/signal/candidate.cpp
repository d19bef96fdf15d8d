/*
 * Writes an ICE candidate as JSON and reads it back; only the candidate string is required on
 * reading.
 */
#include "platform/mediaroom/signal/candidate.h"

#include <nlohmann/json.hpp>

namespace brelk::mediaroom {

std::string candidate_to_json(const IceCandidate& candidate) {
  nlohmann::ordered_json json = {{"candidate", candidate.candidate},
                                 {"sdpMid", candidate.sdp_mid},
                                 {"sdpMLineIndex", candidate.sdp_mline_index}};
  return json.dump();
}

Result<IceCandidate> candidate_from_json(const std::string& text) {
  // With exceptions off, bad input yields a discarded value, which is not an object and so fails
  // the check below.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object() || !json.contains("candidate") || !json["candidate"].is_string()) {
    return fail("signal: unreadable ICE candidate");
  }
  IceCandidate out;
  out.candidate = json["candidate"].get<std::string>();
  if (json.contains("sdpMid") && json["sdpMid"].is_string()) {
    out.sdp_mid = json["sdpMid"].get<std::string>();
  }
  // A negative or non-numeric index is ignored and leaves the default 0, as with -1.
  if (json.contains("sdpMLineIndex") && json["sdpMLineIndex"].is_number_unsigned()) {
    out.sdp_mline_index = json["sdpMLineIndex"].get<unsigned>();
  }
  return out;
}

}  // namespace brelk::mediaroom
