/*
 * Pushes frames through a track that can be shut and reopened, checking that the counter moves
 * with accepted frames alone and that the track's error reaches the caller unchanged.
 */
#include "core/voice/sent_frames.h"

#include <gtest/gtest.h>

namespace brelk::voice {
namespace {

// A voice track that takes frames while open and refuses them while closed, as a muted one does.
class GatedTrack final : public mediaroom::LocalAudioTrack {
 public:
  std::string sid() const override { return "TR_mic"; }
  Result<void> push(const mediaroom::AudioFrame&) override {
    if (!open) {
      return fail("failed to capture frame without buffering");
    }
    return {};
  }
  bool open = true;
};

TEST(SentFrames, OnlyFramesTheTrackTookAreCounted) {
  GatedTrack track;
  CallCounters counters;
  // GatedTrack never looks at the frame, so one silent frame serves all four pushes.
  const mediaroom::AudioFrame frame{.samples = std::vector<std::int16_t>(480)};
  EXPECT_TRUE(send_counted(track, frame, counters));
  EXPECT_TRUE(send_counted(track, frame, counters));
  track.open = false;
  const auto refused = send_counted(track, frame, counters);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "failed to capture frame without buffering");
  // Two frames taken and one refused leave 2; the push after reopening makes it 3.
  EXPECT_EQ(counters.frames_tx.load(), 2U);
  track.open = true;
  EXPECT_TRUE(send_counted(track, frame, counters));
  EXPECT_EQ(counters.frames_tx.load(), 3U);
}

}  // namespace
}  // namespace brelk::voice
