#pragma once

#include <map>
#include <string>
#include <string_view>

namespace brelk::mediaserver {

// The client's id of the track each media section of a publishing offer sends (by mid), as the section's
// msid names it ("a=msid:<stream id> <track id>", or the same on an "a=ssrc:" line): the id the client
// gave the track when it asked to publish it. Clients that leave the offer's own map of mids to track ids
// empty (the libwebrtc-based SDK does) are told apart this way, as a real server tells them. Sections
// naming no track are left out.
std::map<std::string, std::string> msid_track_ids(std::string_view offer);

}  // namespace brelk::mediaserver
