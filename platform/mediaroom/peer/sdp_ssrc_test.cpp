#include "platform/mediaroom/peer/sdp_ssrc.h"

#include <gtest/gtest.h>

namespace brelk::mediaroom {
namespace {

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

}  // namespace
}  // namespace brelk::mediaroom
