#include "testing/mediaserver/offer_tracks.h"

#include <gtest/gtest.h>

namespace brelk::mediaserver {
namespace {

// What the libwebrtc-based SDK offers for a microphone and a camera (trimmed), with neither named in the
// offer's map of mids: each section's msid names the track's id.
TEST(MsidTrackIds, EachSendingSectionNamesItsTrack) {
  const std::string offer =
      "v=0\r\n"
      "a=group:BUNDLE 0 1 2 3\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "a=mid:0\r\n"
      "a=sendonly\r\n"
      "a=msid:- 4e45a335-a374\r\n"
      "a=ssrc:3879819554 msid:- 4e45a335-a374\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
      "a=ssrc:1234 cname:x\r\n"
      "a=ssrc:1234 msid:stream d45c00ba-7485\r\n"
      "a=mid:1\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "a=mid:2\r\n"
      "a=inactive\r\n"
      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
      "a=mid:3\r\n";
  EXPECT_EQ(msid_track_ids(offer),
            (std::map<std::string, std::string>{{"0", "4e45a335-a374"}, {"1", "d45c00ba-7485"}}));
}

}  // namespace
}  // namespace brelk::mediaserver
