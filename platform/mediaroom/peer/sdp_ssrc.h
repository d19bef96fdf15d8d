#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brelk::mediaroom {

// The media section ("a=mid") of every SSRC an SDP announces ("a=ssrc:N ...").
std::map<std::uint32_t, std::string> mids_by_ssrc(std::string_view sdp);

// The id an SDP maps the mid header extension to ("a=extmap:N urn:ietf:params:rtp-hdrext:sdes:mid"),
// one for the whole bundle; nullopt when it maps none.
std::optional<int> mid_extension_id(std::string_view sdp);

}  // namespace brelk::mediaroom
