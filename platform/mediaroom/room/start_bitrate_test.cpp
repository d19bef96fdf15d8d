/*
 * Runs offer_with_start_bitrate() over a table of offers and states. Each row gives the fmtp line
 * expected for payload type 96, or none where the offer must stay as it is.
 */
#include "platform/mediaroom/room/start_bitrate.h"

#include <gtest/gtest.h>

namespace brelk::mediaroom {
namespace {

using namespace std::chrono_literals;

// Payload 96 has no fmtp line, so the rewrite has to add one. Payload 97 is the retransmission of
// 96 and has its own, which must survive.
constexpr std::string_view kVideoOffer =
    "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96 97\r\na=rtpmap:96 VP8/90000\r\na=rtpmap:97 rtx/90000\r\n"
    "a=fmtp:97 apt=96\r\n";

TEST(StartBitrateOffer, GoesInOnceForAVideoWhoseTargetIsHighEnough) {
  // The defaults describe a camera with no known setup time and nothing applied, so a row spells
  // out only what differs.
  auto state = [](std::optional<std::uint64_t> target, bool screen = false,
                  std::optional<std::chrono::nanoseconds> setup = std::nullopt, bool applied = false) {
    StartBitrateState s;
    s.target_bps = target;
    s.target_is_screen_share = screen;
    s.connection_setup = setup;
    s.applied = applied;
    return s;
  };
  struct Case {
    const char* what;
    std::string_view offer;
    StartBitrateState state;
    std::optional<std::string> fmtp96;  // the line the offer gets, none: the offer stays as it is
  };
  // All targets but two are 2500 kbit/s. The camera gets 1000, or 650 after a 2.5 s setup, while
  // the screen share gets 2250 despite its 3 s. The 299'999 row sits one bit per second below the
  // limit.
  const Case cases[] = {
      {"a camera, quickly connected", kVideoOffer, state(2'500'000), "a=fmtp:96 x-google-start-bitrate=1000"},
      {"a camera, slowly connected", kVideoOffer, state(2'500'000, false, 2500ms),
       "a=fmtp:96 x-google-start-bitrate=650"},
      {"a screen share is not capped", kVideoOffer, state(2'500'000, true, 3s),
       "a=fmtp:96 x-google-start-bitrate=2250"},
      {"already applied", kVideoOffer, state(2'500'000, false, std::nullopt, true), std::nullopt},
      {"a target under 300 kbit/s", kVideoOffer, state(299'999), std::nullopt},
      {"no video published", kVideoOffer, state(std::nullopt), std::nullopt},
      {"audio only", "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n",
       state(2'500'000), std::nullopt},
      {"a codec named but never mapped", "v=0\r\na=tool: VP8/90000\r\n", state(2'500'000), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto offer = offer_with_start_bitrate(c.offer, c.state);
    // A mismatch here ends the whole test, so later rows do not run; `what` names the row that
    // failed.
    ASSERT_EQ(offer.has_value(), c.fmtp96.has_value()) << c.what;
    if (offer) {
      // Searching for both lines as one string also checks the position: the fmtp line must
      // directly follow its rtpmap line.
      EXPECT_NE(offer->find("a=rtpmap:96 VP8/90000\r\n" + *c.fmtp96 + "\r\n"), std::string::npos) << c.what;
      EXPECT_NE(offer->find("a=fmtp:97 apt=96\r\n"), std::string::npos) << c.what;
    }
  }
}

}  // namespace
}  // namespace brelk::mediaroom
