#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The rewrites of the offers this client sends: receive-only in place of inactive media, opus in
// stereo, and a start bitrate for video codecs. Pure text functions; they never fail.
namespace brelk::mediaroom {

// In RTP media sections "a=inactive" becomes "a=recvonly".
std::string munge_recvonly(std::string_view sdp);
// Every opus fmtp line without a stereo parameter gets ";stereo=1".
std::string munge_stereo(std::string_view sdp);
// Every video payload type gets "x-google-start-bitrate=<kbps>" (a new fmtp line where it has none).
std::string munge_start_bitrate(std::string_view sdp, std::uint32_t kbps);
bool is_start_bitrate_codec(std::string_view encoding);
// The start bitrate for the last published video: 90% of its target, capped by how long the session took
// to connect (1000 kbit/s up to 1.5 s, falling to 300 at 3.5 s) unless it is a screen share; none below a
// target of 300 kbit/s.
std::optional<std::uint32_t> start_bitrate_kbps(std::optional<std::uint64_t> target_bps, bool screen_share,
                                                std::optional<std::chrono::nanoseconds> connection_setup);

}  // namespace brelk::mediaroom
