#pragma once

#include <string>

#include "base/error/error.h"

namespace brelk::mediaroom {

// An ICE candidate as the signalling carries it: the JSON of an RTCIceCandidateInit.
struct IceCandidate {
  std::string candidate{};
  std::string sdp_mid{};
  unsigned sdp_mline_index = 0;
};

std::string candidate_to_json(const IceCandidate& candidate);
Result<IceCandidate> candidate_from_json(const std::string& json);

}  // namespace brelk::mediaroom
