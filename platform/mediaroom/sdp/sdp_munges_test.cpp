/*
 * Compares whole rewritten descriptions with the expected text, so line endings, line order and
 * untouched lines are checked along with the edits. The bitrate calculation is checked with a
 * table of targets and set-up times.
 */
#include "platform/mediaroom/sdp/sdp_munges.h"

#include <gtest/gtest.h>

namespace brelk::mediaroom {
namespace {

using namespace std::chrono_literals;

// The first a=inactive stands before any media section and the last in a data channel section, so
// both stay. The one in the video section is matched despite the spaces around it, and the missing
// final CRLF is added.
TEST(MungeRecvonly, OnlyInRtpSections) {
  const std::string sdp =
      "v=0\r\na=inactive\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n a=inactive \r\n"
      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=inactive";
  EXPECT_EQ(munge_recvonly(sdp),
            "v=0\r\na=inactive\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=recvonly\r\n"
            "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=inactive\r\n");
  // LF only: joined with LF, a final one added.
  EXPECT_EQ(munge_recvonly("m=audio 9 RTP/AVP 0\na=inactive"), "m=audio 9 RTP/AVP 0\na=recvonly\n");
}

// Type 112 stays as it is because "sprop-stereo=" contains the text searched for, and type 113
// because no fmtp line is created for opus. Without opus not even a final newline is added.
TEST(MungeStereo, AddsStereoToOpusFmtpLines) {
  const std::string sdp =
      "a=rtpmap:111 opus/48000/2\na=fmtp:111 minptime=10;useinbandfec=1\n"
      "a=rtpmap:112 opus/48000/2\na=fmtp:112 minptime=10;sprop-stereo=0\na=rtpmap:113 opus/48000/2\n";
  EXPECT_EQ(munge_stereo(sdp),
            "a=rtpmap:111 opus/48000/2\na=fmtp:111 minptime=10;useinbandfec=1;stereo=1\n"
            "a=rtpmap:112 opus/48000/2\na=fmtp:112 minptime=10;sprop-stereo=0\na=rtpmap:113 opus/48000/2\n");
  const std::string no_opus = "a=rtpmap:0 PCMU/8000";
  EXPECT_EQ(munge_stereo(no_opus), no_opus);
}

// Covers one case per type: 96 gets a new line, 97 is rtx and stays, 98 gets the parameter
// appended, and 99 has its 500 replaced. Type 99 is missing from the m= line, which the rewrite
// does not consult.
TEST(MungeStartBitrate, SetsEveryVideoPayloadType) {
  const std::string sdp =
      "m=video 9 UDP/TLS/RTP/SAVPF 96 97 98\na=rtpmap:96 VP8/90000\na=rtpmap:97 rtx/90000\n"
      "a=fmtp:97 apt=96\na=rtpmap:98 VP9/90000\na=fmtp:98 profile-id=0\n"
      "a=rtpmap:99 H264/90000\na=fmtp:99 x-google-start-bitrate=500;max-fr=30\n";
  EXPECT_EQ(munge_start_bitrate(sdp, 1000),
            "m=video 9 UDP/TLS/RTP/SAVPF 96 97 98\na=rtpmap:96 VP8/90000\n"
            "a=fmtp:96 x-google-start-bitrate=1000\na=rtpmap:97 rtx/90000\n"
            "a=fmtp:97 apt=96\na=rtpmap:98 VP9/90000\na=fmtp:98 profile-id=0;x-google-start-bitrate=1000\n"
            "a=rtpmap:99 H264/90000\na=fmtp:99 x-google-start-bitrate=1000;max-fr=30\n");
  const std::string audio_only = "a=rtpmap:111 opus/48000/2";
  EXPECT_EQ(munge_start_bitrate(audio_only, 1000), audio_only);
}

TEST(StartBitrate, FollowsTheTargetAndTheSetUpTime) {
  struct Case {
    std::uint64_t target;
    std::optional<std::chrono::nanoseconds> setup;
    bool screen;
    std::optional<std::uint32_t> kbps;
  };
  // At 2 s the cap is 825: a target of 800 kbit/s stays under it with 720, while 1200 would give
  // 1080 and is cut to 825. At 3 s the cap is 475, which the screen share ignores.
  const std::vector<Case> cases = {
      {2'500'000, 1s, false, 1000},        {2'500'000, 2500ms, false, 650},
      {2'500'000, 5s, false, 300},         {2'500'000, std::nullopt, false, 1000},
      {2'500'000, 3s, true, 2250},         {2'500'000, 3s, false, 475},
      {800'000, 2s, false, 720},           {1'200'000, 2s, false, 825},
      {300'000, std::nullopt, false, 270}, {299'999, 1s, true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(start_bitrate_kbps(c.target, c.screen, c.setup), c.kbps) << c.target;
  }
  EXPECT_EQ(start_bitrate_kbps(std::nullopt, false, 1s), std::nullopt);
}

}  // namespace
}  // namespace brelk::mediaroom
