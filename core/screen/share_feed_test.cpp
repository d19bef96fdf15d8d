/*
 * Drives a ShareFeed by hand on a virtual clock and checks what reaches a recording track, the
 * counters and the watches. Pictures enter through deliver or feed_desktop_frame, repeats through
 * repeat_last_frame, and time moves only when a test advances the clock, so every pause and frame
 * count is exact. The tests cover rounding to even sides, the height limit, repeats of a still
 * picture, a buffer that is too short, pacing and the end of watches.
 */
#include "core/screen/share_feed.h"

#include <gtest/gtest.h>

#include "platform/capture/test_pictures.h"

namespace brelk::screen {
namespace {

using namespace std::chrono_literals;
using capture::testing::Picture;

// A track that keeps what it was given.
class KeptTrack final : public mediaroom::LocalVideoTrack {
 public:
  std::string sid() const override { return "TR_feed"; }
  // Each pushed frame is appended, so the size of the list is the number of pushes and the tests
  // can look at any one of them later.
  void push(const mediaroom::VideoFrame& frame) override { frames.push_back(frame); }
  std::vector<mediaroom::VideoEncodingParameters> encodings() const override { return {}; }
  Result<void> set_encodings(const std::vector<mediaroom::VideoEncodingParameters>&) override { return {}; }
  mediaroom::ContentHint content_hint() const override { return mediaroom::ContentHint::detailed; }
  mediaroom::DegradationPreference degradation() const override {
    return mediaroom::DegradationPreference::balanced;
  }
  std::vector<mediaroom::VideoFrame> frames;
};

capture::CaptureFrame bgra(const Picture& picture) {
  return capture::BgraFrame{picture.view()};
}

TEST(ShareFeed, TheFirstPictureGivesItsSizeAndWaitsForTheTrack) {
  rt::VirtualClock clock;
  ShareFeed feed(clock, 30, 0);
  // Both sides are odd on purpose: the size handed out is rounded down to 1918 × 1080, while
  // capture_size keeps the 1919 that was captured.
  const Picture odd(1919, 1081, {200, 30, 30});
  feed.deliver(bgra(odd));
  const auto first = feed.wait_first_size(0ms);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->width, 1918u);
  EXPECT_EQ(first->height, 1080u);
  EXPECT_EQ(feed.capture_size().width, 1919u);
  // Without a track the picture is kept but not counted as sent.
  EXPECT_EQ(feed.counters().frames_sent.load(), 0u);

  // A still source sends nothing more: the kept picture starts the track from the keep-alive.
  auto track = std::make_shared<KeptTrack>();
  feed.set_track(track);
  // The virtual clock began at zero, so 300 ms later the repeated frame carries the time 300'000
  // in microseconds.
  clock.advance(300ms);
  feed.repeat_last_frame();
  ASSERT_EQ(track->frames.size(), 1u);
  EXPECT_EQ(track->frames[0].width, 1918);
  EXPECT_EQ(track->frames[0].timestamp_us, 300'000);
  EXPECT_EQ(feed.counters().frames_repeated.load(), 1u);
}

TEST(ShareFeed, PicturesGoOutLimitedInHeightAndStillOnesAreRepeated) {
  rt::VirtualClock clock;
  // A limit of 720 halves the 1440 lines, and the width follows in proportion: 2560 × 720 / 1440 =
  // 1280.
  ShareFeed feed(clock, 30, 720);
  auto track = std::make_shared<KeptTrack>();
  feed.set_track(track);
  const Picture big(2560, 1440, {30, 200, 30});
  feed.deliver(bgra(big));
  ASSERT_EQ(track->frames.size(), 1u);
  EXPECT_EQ(track->frames[0].width, 1280);
  EXPECT_EQ(track->frames[0].height, 720);
  EXPECT_EQ(feed.counters().sent_height.load(), 720u);
  EXPECT_EQ(feed.counters().frames_sent.load(), 1u);
  EXPECT_GT(feed.counters().luma_x10.load(), 0u);

  clock.advance(200ms);
  feed.repeat_last_frame();  // too soon
  EXPECT_EQ(track->frames.size(), 1u);
  // The picture is now 250 ms old, which is enough for a repeat, while 200 ms was not. The repeat
  // raises frames_repeated and leaves frames_sent at 1.
  clock.advance(50ms);
  feed.repeat_last_frame();
  EXPECT_EQ(track->frames.size(), 2u);
  EXPECT_EQ(feed.counters().frames_sent.load(), 1u);
  EXPECT_EQ(feed.counters().frames_repeated.load(), 1u);
}

TEST(ShareFeed, ABufferSmallerThanItsSizesIsCountedAsFailed) {
  rt::VirtualClock clock;
  ShareFeed feed(clock, 30, 0);
  // A picture of 64 × 64 with rows of 256 bytes needs 16'384 bytes, far more than these 100. It
  // must not supply a first size either.
  std::vector<std::uint8_t> short_buffer(100);
  feed.deliver(capture::BgraFrame{{short_buffer, 64 * 4, 64, 64}});
  EXPECT_EQ(feed.counters().frames_failed.load(), 1u);
  EXPECT_FALSE(feed.wait_first_size(0ms).has_value());
}

TEST(ShareFeed, DesktopFramesArePacedToTheFrameRateAndCapturedOnesAreNot) {
  rt::VirtualClock clock;
  ShareFeed feed(clock, 30, 0);
  auto track = std::make_shared<KeptTrack>();
  feed.set_track(track);
  const Picture picture(64, 48, {10, 10, 200});
  for (int i = 0; i < 100; ++i) {  // every 10 ms for a second
    feed.feed_desktop_frame(picture.view());
    clock.advance(10ms);
  }
  // Of 100 pictures offered at 0, 10, ... 990 ms only 30 pass, the frame rate given to the feed.
  EXPECT_EQ(feed.counters().frames_sent.load(), 30u);
  for (int i = 0; i < 100; ++i) {
    feed.deliver(bgra(picture));
    clock.advance(10ms);
  }
  // Delivered captures skip that pacing, so all 100 are added to the earlier 30.
  EXPECT_EQ(feed.counters().frames_sent.load(), 130u);
}

TEST(ShareFeed, OwnWatchesGetThePicturesUntilTheShareEnds) {
  rt::VirtualClock clock;
  ShareFeed feed(clock, 30, 0);
  feed.set_track(std::make_shared<KeptTrack>());
  auto watch = feed.add_watch();
  const Picture picture(64, 48, {10, 10, 200});
  feed.deliver(bgra(picture));
  feed.deliver(bgra(picture));
  // Two pictures were delivered before this read, yet a watch holds one: the second read below
  // finds nothing.
  auto got = watch->try_next();
  ASSERT_TRUE(got.has_value());  // the newest only
  EXPECT_EQ(got->width, 64);
  EXPECT_FALSE(watch->try_next().has_value());
  feed.close_watches();
  EXPECT_TRUE(watch->closed());
  EXPECT_FALSE(watch->next(1s).has_value());
}

}  // namespace
}  // namespace brelk::screen
