#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace brelk::mediaroom {

// The media section ("a=mid") of every SSRC an SDP announces ("a=ssrc:N ...").
std::map<std::uint32_t, std::string> mids_by_ssrc(std::string_view sdp);

}  // namespace brelk::mediaroom
