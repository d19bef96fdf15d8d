/*
 * Checks the stall tracker and the patience table directly, and the whole watchdog on a virtual
 * clock. The fixture's dependencies read its own members, so a test sets the frame count, the
 * viewers or the black flag and then moves the time by a second to let the watchdog see it.
 * Restarts are observed through the track, which notes each change of its encodings: one restart
 * leaves a false and then a true.
 */
#include "core/screen/encoder_watchdog.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "base/runtime/test_support.h"

namespace brelk::screen {
namespace {

using namespace std::chrono_literals;
using mediaroom::TrackStats;
using mediaroom::VideoEncodingParameters;

// A sender of three layers that records every change of its encodings.
class RecordingTrack final : public mediaroom::LocalVideoTrack {
 public:
  std::string sid() const override { return "TR_share"; }
  void push(const mediaroom::VideoFrame&) override {}
  std::vector<VideoEncodingParameters> encodings() const override { return encodings_; }
  // Stores the new encodings as well, because the watchdog reads them back to learn which layers
  // are wanted and to switch them on again.
  Result<void> set_encodings(const std::vector<VideoEncodingParameters>& encodings) override {
    encodings_ = encodings;
    changes.push_back(
        std::all_of(encodings.begin(), encodings.end(), [](const auto& e) { return e.active; }));
    return {};
  }
  mediaroom::ContentHint content_hint() const override { return mediaroom::ContentHint::detailed; }
  mediaroom::DegradationPreference degradation() const override {
    return mediaroom::DegradationPreference::balanced;
  }

  std::vector<bool> changes;  // true: all on, false: all off

 private:
  std::vector<VideoEncodingParameters> encodings_{
      {.rid = "q", .max_bitrate = 100'000, .max_framerate = 15},
      {.rid = "h", .max_bitrate = 500'000, .max_framerate = 30},
      {.rid = "f", .max_bitrate = 1'500'000, .max_framerate = 30}};
};

TEST(StallTracker, TheWantedLayerLongestWithoutFramesIsTheStalledOne) {
  StallTracker tracker;
  // Feeds one read with the given frame counts of two wanted layers, both with a target, so only
  // the counts decide.
  auto read = [&](std::uint64_t q, std::uint64_t f) {
    return tracker.find_stalled_layer({{"q", q, 100'000, 180}, {"f", f, 1'500'000, 720}}, {"q", "f"});
  };
  EXPECT_EQ(read(10, 10), std::nullopt);  // first read: everything is new
  EXPECT_EQ(read(20, 10), (StalledLayer{"f", 1}));
  EXPECT_EQ(read(20, 10), (StalledLayer{"f", 2}));  // q has waited one read, f two
  EXPECT_EQ(read(30, 11), std::nullopt);            // frames again on both
  // A layer nobody wants may rest.
  EXPECT_EQ(tracker.find_stalled_layer({{"q", 30, 100'000, 180}, {"f", 11, 1'500'000, 720}}, {"q"}),
            (StalledLayer{"q", 1}));
}

TEST(StallPatience, GrowsWithEachRestartInARow) {
  EXPECT_EQ(stall_patience(0), 3u);
  EXPECT_EQ(stall_patience(1), 3u);
  EXPECT_EQ(stall_patience(2), 12u);
  EXPECT_EQ(stall_patience(3), 24u);
  EXPECT_EQ(stall_patience(4), 48u);
  // Beyond the table's end the last value stays.
  EXPECT_EQ(stall_patience(9), 48u);
}

class EncoderWatchdogTest : public ::testing::Test {
 protected:
  void start() {
    EncoderWatchdogDeps deps{
        .sid = "TR_share",
        .track = track_,
        .stats = [this]() -> rt::Task<Result<std::vector<TrackStats>>> { co_return layers(); },
        .viewers = [this] { return viewers_; },
        .take_black_report = [this] { return std::exchange(black_, false); },
        .clock = clock_};
    // The first run takes the watchdog as far as its first sleep; it reads nothing until the time
    // moves.
    boost::asio::co_spawn(io_, run_encoder_watchdog(std::move(deps)), boost::asio::detached);
    rt::testing::run_ready(io_);
  }
  // All three layers share one frame count, so they advance or stall together.
  std::vector<TrackStats> layers() const {
    std::vector<TrackStats> out;
    for (const char* rid : {"q", "h", "f"}) {
      out.push_back({.track_sid = "TR_share",
                     .kind = mediaroom::TrackKind::video,
                     .rid = rid,
                     .outbound = true,
                     .frame_height = 720,
                     .frames = frames_,
                     .target_bitrate = 500'000,
                     .implementation = "x264enc"});
    }
    return out;
  }
  void seconds(int n) { rt::testing::advance_and_run(clock_, io_, std::chrono::seconds(n)); }

  boost::asio::io_context io_;
  rt::VirtualClock clock_;
  std::shared_ptr<RecordingTrack> track_ = std::make_shared<RecordingTrack>();
  std::uint64_t frames_ = 0;
  std::size_t viewers_ = 1;
  bool black_ = false;
};

TEST_F(EncoderWatchdogTest, AStalledEncoderIsRestartedAfterItsPatienceAndLeftAloneWhileFramesCome) {
  start();
  for (int i = 0; i < 5; ++i) {
    // Raised before the time moves, so each read finds 30 new frames.
    frames_ += 30;
    seconds(1);
  }
  EXPECT_TRUE(track_->changes.empty());
  // The encoder stops giving frames: the third read in a row without restarts it.
  seconds(2);
  EXPECT_TRUE(track_->changes.empty());
  seconds(1);
  EXPECT_EQ(track_->changes, (std::vector<bool>{false}));  // all off ...
  // The watchdog sleeps a full second after the restart ends. Turned off at 8 s and on at 8.25 s,
  // it reads next at 9.25 s, so the whole-second steps below still meet one read each.
  rt::testing::advance_and_run(clock_, io_, 250ms);
  EXPECT_EQ(track_->changes, (std::vector<bool>{false, true}));  // ... and on again 250 ms later
  // Still nothing: the second restart comes after another three reads.
  seconds(2);
  EXPECT_EQ(track_->changes.size(), 2u);
  seconds(1);
  rt::testing::advance_and_run(clock_, io_, 250ms);
  // Two restarts with two changes each. Reads at 9.25, 10.25 and 11.25 s found the same old count,
  // which the cleared tracker still remembered.
  EXPECT_EQ(track_->changes.size(), 4u);
  // Frames are back: no more restarts.
  for (int i = 0; i < 30; ++i) {
    frames_ += 30;
    seconds(1);
  }
  EXPECT_EQ(track_->changes.size(), 4u);
}

TEST_F(EncoderWatchdogTest, ABlackReportRestartsAtMostOnceIn15Seconds) {
  start();
  auto second = [&](bool black) {
    // Frames keep coming, so any restart seen here is due to a black report and not to a stall.
    frames_ += 30;
    black_ = black;
    seconds(1);
  };
  second(true);
  rt::testing::advance_and_run(clock_, io_, 250ms);
  EXPECT_EQ(track_->changes, (std::vector<bool>{false, true}));
  second(true);
  EXPECT_FALSE(black_);  // consumed, and ignored so soon after the last
  for (int i = 0; i < 13; ++i) {
    second(false);
  }
  EXPECT_EQ(track_->changes.size(), 2u);
  // The first restart began at 1 s. After the 250 ms pause, the early report and 13 quiet seconds
  // it is 15.25 s, and this read comes at 16.25 s: 15.25 s after the restart, just over the gap.
  second(true);
  rt::testing::advance_and_run(clock_, io_, 250ms);
  EXPECT_EQ(track_->changes.size(), 4u);
}

TEST_F(EncoderWatchdogTest, NobodyWatchingAndNoLayerWantedRestartsNothing) {
  viewers_ = 0;
  // Both conditions are needed for the watchdog to rest, so the layers are switched off as well as
  // the viewers removed.
  auto off = track_->encodings();
  for (auto& e : off) {
    e.active = false;
  }
  (void)track_->set_encodings(off);
  // Forgets the change made by the setup itself.
  track_->changes.clear();
  start();
  // The frame count stays at 0 throughout, which would be a stall if anyone wanted the layers.
  seconds(20);
  EXPECT_TRUE(track_->changes.empty());
}

}  // namespace
}  // namespace brelk::screen
