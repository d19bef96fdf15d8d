/*
 * Runs both SDP lookups on short inline descriptions, with the awkward input mixed in among
 * ordinary lines: odd attribute order, mixed line ends, bad numbers and empty text.
 */
#include "platform/mediaroom/peer/sdp_ssrc.h"

#include <gtest/gtest.h>

namespace brelk::mediaroom {
namespace {

// SSRC 1234 is listed twice and before its mid, yet gives one entry for audio1. The line for 99
// ends in a bare LF. The video section's only SSRC is not a number, so video3 is absent from the
// result.
TEST(SdpSsrc, MapsEachSsrcToItsSection) {
  const std::string sdp =
      "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:application0\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=ssrc:1234 cname:x\r\na=ssrc:1234 msid:s t\r\na=mid:audio1\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:audio2\r\na=ssrc:99 cname:x\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=ssrc:bad\r\na=mid:video3\r\n";
  const auto mids = mids_by_ssrc(sdp);
  EXPECT_EQ(mids, (std::map<std::uint32_t, std::string>{{1234, "audio1"}, {99, "audio2"}}));
  EXPECT_TRUE(mids_by_ssrc("").empty());
}

TEST(SdpSsrc, FindsTheIdOfTheMidHeaderExtension) {
  struct Case {
    const char* sdp;
    std::optional<int> id;
  };
  // The first case must pass over another extension's id 1 to reach 4. "9urn" has no space between
  // id and URI, so that line does not count as a mapping.
  for (const auto& c : {
           Case{
               "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n"
               "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n",
               4},
           Case{"a=extmap:12/recvonly urn:ietf:params:rtp-hdrext:sdes:mid\n", 12},
           Case{"a=extmap:3 urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id\r\n", std::nullopt},
           Case{"a=extmap:x urn:ietf:params:rtp-hdrext:sdes:mid\r\n", std::nullopt},
           Case{"a=extmap:9urn:ietf:params:rtp-hdrext:sdes:mid\r\n", std::nullopt},
           Case{"", std::nullopt},
       }) {
    EXPECT_EQ(mid_extension_id(c.sdp), c.id) << c.sdp;
  }
}

}  // namespace
}  // namespace brelk::mediaroom
