/*
 * Tests the 10 ms rule for directly captured audio at two levels. A parameterized suite calls the
 * check itself with a table of frames and compares the exact error text. A separate test then
 * pushes frames through an AudioTrack into a counting feed, which shows whether a frame got past
 * the check and how a refusal by the feed is reported.
 */
#include "platform/mediaroom/room/direct_capture.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/mediaroom/room/tracks.h"

namespace brelk::mediaroom {
namespace {

struct FrameCase {
  std::string name;
  int source_rate;
  int source_channels;
  AudioFrame frame;
  std::string error;  // empty: taken
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of FrameCase; a failure then prints the case name.
void PrintTo(const FrameCase& c, std::ostream* out) {
  *out << c.name;
}

class DirectCapture : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DirectCapture, TakesExactlyTenMillisecondsOfTheSourcesFormat) {
  const auto& c = GetParam();
  const auto checked = check_direct_capture_frame(c.frame, c.source_rate, c.source_channels);
  if (c.error.empty()) {
    EXPECT_TRUE(checked) << checked.error().chain_text();
  } else {
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), c.error);
  }
}

// `samples` counts all channels together, so frame(960, 2) holds 480 per channel and lasts 10 ms
// at 48 kHz, while frame(960) lasts 20 ms.
AudioFrame frame(std::size_t samples, int channels = 1, int rate = 48'000) {
  return {.samples = std::vector<std::int16_t>(samples, 100), .channels = channels, .sample_rate = rate};
}

// Each row is wrong in one way where possible, because an earlier check hides a later one: 481
// samples in two channels match the format but leave a remainder of 1. The names become part of
// the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectCapture,
    ::testing::Values(
        FrameCase{"ten_ms_mono", 48'000, 1, frame(480), ""},
        FrameCase{"other_source_rate", 44'100, 1, frame(480), "sample_rate and num_channels don't match"},
        FrameCase{"other_frame_rate", 48'000, 1, frame(480, 1, 16'000),
                  "sample_rate and num_channels don't match"},
        FrameCase{"other_channels", 48'000, 1, frame(960, 2), "sample_rate and num_channels don't match"},
        FrameCase{"not_divisible", 48'000, 2, frame(481, 2),
                  "frame.data length not divisible by channel count"},
        FrameCase{"twenty_ms", 48'000, 1, frame(960),
                  "direct capture requires 10ms frames: got 960 frames, expected 480"},
        FrameCase{"empty", 48'000, 1, frame(0),
                  "direct capture requires 10ms frames: got 0 frames, expected 480"},
        FrameCase{"ten_ms_stereo", 48'000, 2, frame(960, 2), ""}),
    [](const auto& test_info) { return test_info.param.name; });

// Stands for the engine's source: it takes or refuses what reaches it.
class CountingFeed final : public LocalAudioFeed {
 public:
  // Counts before answering, so a refused frame is counted as well.
  bool push(const AudioFrame&) override {
    ++pushed;
    return accepts;
  }
  void release() override {}
  void set_muted(bool) override {}
  std::uint32_t ssrc() const override { return 1; }
  std::string mid() const override { return "0"; }
  int pushed = 0;
  bool accepts = true;
};

TEST(AudioTrackPush, AWrongFrameNeverReachesTheEngineAndARefusalIsAFailure) {
  auto feed = std::make_shared<CountingFeed>();
  AudioTrack track("TR_mic", feed, {});
  EXPECT_TRUE(track.push(frame(480)));
  EXPECT_EQ(feed->pushed, 1);

  const auto long_frame = track.push(frame(960));
  ASSERT_FALSE(long_frame);
  EXPECT_EQ(long_frame.error().message(),
            "direct capture requires 10ms frames: got 960 frames, expected 480");
  EXPECT_FALSE(track.push(frame(960, 2)));
  // Still 1: neither the long frame nor the stereo one got to the feed.
  EXPECT_EQ(feed->pushed, 1);

  feed->accepts = false;
  const auto refused = track.push(frame(480));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "failed to capture frame without buffering");
  // The count went up, so this error comes from the feed's refusal and not from the format check.
  EXPECT_EQ(feed->pushed, 2);
}

}  // namespace
}  // namespace brelk::mediaroom
