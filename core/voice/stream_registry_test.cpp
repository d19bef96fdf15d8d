/*
 * Drives a StreamRegistry against a recording media room and compares the requests it made, in
 * order, as text. Timers run on a virtual clock that the tests move by hand, while the reader
 * threads run in real time, so tests that use pictures wait for those to be seen before they move
 * the clock. Reading the recorded requests empties the record, so each check covers only what came
 * since the last one.
 */
#include "core/voice/stream_registry.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <thread>

#include "base/env/env.h"
#include "base/runtime/test_support.h"
#include "core/voice/test_media_room.h"

namespace brelk::voice {
namespace {

using namespace std::chrono_literals;
using Requests = std::vector<std::string>;

// Grey pictures, as many as a test lets through, then nothing.
class Pictures final : public mediaroom::RemoteVideoStream {
 public:
  explicit Pictures(std::uint64_t count = 1) : left_(count) {}
  void let_through(std::uint64_t count) { left_ += count; }
  std::optional<mediaroom::VideoFrame> next(std::chrono::milliseconds timeout) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Tries at least once, even with a timeout of zero.
    do {
      if (auto frame = try_next()) {
        return frame;
      }
      std::this_thread::sleep_for(1ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
  }
  std::optional<mediaroom::VideoFrame> try_next() override {
    for (auto left = left_.load(); left != 0;) {
      // Takes a picture only while one is left, so the count cannot wrap below zero when
      // let_through adds to it from the test's thread.
      if (left_.compare_exchange_weak(left, left - 1)) {
        return mediaroom::VideoFrame{.width = 16,
                                     .height = 16,
                                     .i420 = std::vector<std::uint8_t>(16 * 16 * 3 / 2, 128),
                                     .timestamp_us = 0};
      }
    }
    return std::nullopt;
  }
  bool ended() const override { return false; }

 private:
  std::atomic<std::uint64_t> left_;
};

class StreamRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [sender, receiver] = rt::unbounded<std::string>();
    keyframes_.emplace(std::move(receiver));
    registry_ =
        std::make_unique<StreamRegistry>(room_, watched_, std::move(sender), io_.get_executor(), clock_);
  }
  void TearDown() override {
    // The registry goes first, which aborts its tasks; the run after it lets them finish while the
    // context still exists.
    registry_.reset();
    rt::testing::run_ready(io_);
  }

  void attach(const std::string& sid) {
    registry_->attach_remote_video({.sid = sid, .name = "screen", .kind = mediaroom::TrackKind::video},
                                   "bob");
    // Drops the pause request that attaching makes, so a test starts with an empty record.
    room_->take_requests();
  }
  std::uint64_t watch(const std::string& sid, WatchQuality quality) {
    auto id = registry_->watch_remote(sid, {.max_width = 0, .fps = 30, .quality = quality}, [](auto...) {});
    EXPECT_TRUE(id) << id.error().chain_text();
    // Runs the tasks the watch spawned up to their first wait; without this their timers would not
    // be set before the clock moves.
    rt::testing::run_ready(io_);
    return id.value_or(0);
  }
  void unwatch(std::uint64_t id) {
    registry_->unwatch(id);
    rt::testing::run_ready(io_);
  }
  // What the registry asked of the server during the next `span`, only the requests that name `kind`.
  Requests after(rt::Clock::Duration span, std::string_view kind) {
    rt::testing::advance_and_run(clock_, io_, span);
    return taken(kind);
  }
  // Requests of other kinds are thrown away too, so taken("") clears the record, and "able"
  // matches both enable and disable.
  Requests taken(std::string_view kind) {
    Requests out;
    for (auto& request : room_->take_requests()) {
      if (request.find(kind) != std::string::npos) {
        out.push_back(std::move(request));
      }
    }
    return out;
  }
  // Waits (in real time, for the reader thread) until the first stream has seen `frames` pictures.
  bool seen(std::uint64_t frames) {
    // Gives up after 500 waits of 10 ms, about five seconds. The count must then match exactly, so
    // one picture too many fails as well.
    for (int i = 0; i < 500 && registry_->streams().front().frames_seen < frames; ++i) {
      std::this_thread::sleep_for(10ms);
    }
    return registry_->streams().front().frames_seen == frames;
  }
  Requests keyframe_requests() {
    Requests out;
    while (auto sid = keyframes_->try_receive()) {
      out.push_back(*sid);
    }
    return out;
  }

  boost::asio::io_context io_;
  rt::VirtualClock clock_;
  std::shared_ptr<testing::RecordingMediaRoom> room_ = std::make_shared<testing::RecordingMediaRoom>();
  WatchedStreams watched_ = std::make_shared<Locked<WatchMap>>();
  std::optional<rt::UnboundedReceiver<std::string>> keyframes_;
  std::unique_ptr<StreamRegistry> registry_;
};

TEST_F(StreamRegistryTest, AnUnknownStreamUsesUpAWatchId) {
  attach("s1");
  auto missing = registry_->watch_remote("nope", {}, [](auto...) {});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().chain_text().find("no_such_stream"), std::string::npos);
  // The failed watch took id 1.
  EXPECT_EQ(watch("s1", WatchQuality::high), 2u);
}

TEST_F(StreamRegistryTest, TheMostDemandingWatcherChoosesTheLayerAndTheLastOnePausesTheStream) {
  attach("s1");
  const auto low = watch("s1", WatchQuality::low);
  const auto high = watch("s1", WatchQuality::high);
  EXPECT_EQ(taken("quality"), (Requests{"quality s1 low", "quality s1 high"}));
  unwatch(high);
  EXPECT_EQ(taken("quality"), (Requests{"quality s1 low"}));
  EXPECT_EQ(registry_->viewers("s1"), 1u);
  unwatch(low);
  EXPECT_EQ(taken("disable"), (Requests{"disable s1"}));
  EXPECT_EQ(registry_->viewers("s1"), 0u);
}

TEST_F(StreamRegistryTest, ALowerLayerAskedOfAPausedStreamIsAskedAgainAfter400Ms) {
  struct Case {
    WatchQuality quality;
    Requests again;
  };
  const Case cases[] = {{WatchQuality::low, {"quality s1 low"}},
                        {WatchQuality::medium, {"quality s1 medium"}},
                        {WatchQuality::high, {}}};
  for (const auto& [quality, again] : cases) {
    SCOPED_TRACE(static_cast<int>(quality));
    attach("s1");
    const auto id = watch("s1", quality);
    taken("");
    EXPECT_EQ(after(399ms, "quality"), Requests{});
    EXPECT_EQ(after(1ms, "quality"), again);
    // The stream already runs: a second watcher asks once.
    const auto second = watch("s1", WatchQuality::low);
    // The one request is the second watch's own. The clock ends at 1400 ms, before the watchdog's
    // first check at 1500 ms could pause the stream.
    EXPECT_EQ(after(1s, "quality").size(), 1u);
    unwatch(second);
    unwatch(id);
    // The next case needs a new, paused entry under the same sid.
    registry_->remove_stream("s1");
  }
}

TEST_F(StreamRegistryTest, ASilentStreamIsPausedAndResumedOnScheduleUntilItsLastWatcherLeaves) {
  // With this variable set, the baseline is the largest count there is, so no number of pictures
  // would end the watchdog.
  const env::ScopedSource fake_black([](std::string_view name) -> std::optional<std::string> {
    if (name == "BRELK_FAKE_BLACK") {
      return "1";
    }
    return std::nullopt;
  });
  attach("s1");
  const auto id = watch("s1", WatchQuality::high);
  EXPECT_EQ(taken("enable"), (Requests{"enable s1"}));
  // Rounds after 1.5 s, 2.5 s, 4 s and then every 6 s, each a pause of 200 ms; from the second on the
  // stream is reported too.
  const struct {
    rt::Clock::Duration wait;
    std::size_t reports;
  } rounds[] = {{1500ms, 0}, {2500ms, 1}, {4000ms, 1}, {6000ms, 1}, {6000ms, 1}};
  for (const auto& [wait, reports] : rounds) {
    EXPECT_EQ(after(wait - 1ms, "able"), Requests{});
    EXPECT_EQ(after(1ms, "able"), (Requests{"disable s1"}));
    // This builds a list of `reports` copies of the sid, empty in the first round.
    EXPECT_EQ(keyframe_requests(), Requests(reports, "s1"));
    EXPECT_EQ(after(199ms, "able"), Requests{});
    EXPECT_EQ(after(1ms, "able"), (Requests{"enable s1"}));
  }
  unwatch(id);
  EXPECT_EQ(taken("able"), (Requests{"disable s1"}));
  // The watchdog still wakes once, finds no viewer and ends without a request.
  EXPECT_EQ(after(60s, "able"), Requests{});
  EXPECT_EQ(keyframe_requests(), Requests{});
  // The watchdog has ended: the next first watcher starts another.
  watch("s1", WatchQuality::high);
  taken("");
  EXPECT_EQ(after(1500ms, "able"), (Requests{"disable s1"}));
}

TEST_F(StreamRegistryTest, AStreamWhosePicturesCameIsLeftAlone) {
  room_->video = std::make_shared<Pictures>();
  attach("s1");
  watch("s1", WatchQuality::high);
  // The watchdog compares the count at its first check, so the picture must be in before the clock
  // moves.
  ASSERT_TRUE(seen(1));
  taken("");
  EXPECT_EQ(after(30s, "able"), Requests{});
}

TEST_F(StreamRegistryTest, TheFrameRateIsMeasuredOverWindowsOfAtLeastASecondWhileTheStreamIsWatched) {
  auto pictures = std::make_shared<Pictures>(0);
  room_->video = pictures;
  attach("s1");
  const auto id = watch("s1", WatchQuality::high);
  std::uint64_t total = 0;
  // One picture at a time, each taken by the reader before the next comes.
  const auto receive = [&](std::uint64_t frames) {
    for (std::uint64_t i = 0; i < frames; ++i) {
      // The reader keeps only the newest of several ready pictures and counts them as one, so
      // letting them through together would make the total too small.
      pictures->let_through(1);
      ASSERT_TRUE(seen(++total));
    }
  };
  const auto fps_after = [&](std::uint64_t frames, rt::Clock::Duration wait) {
    receive(frames);
    rt::testing::advance_and_run(clock_, io_, wait);
    return registry_->streams().front().fps;
  };
  EXPECT_EQ(fps_after(24, 1s), 24u);
  // A window shorter than 0.9 s keeps the last rate; the next one counts from its start.
  EXPECT_EQ(fps_after(10, 500ms), 24u);
  // The short reading before did not close the window, so 10 + 5 pictures over the whole second
  // give 15.
  EXPECT_EQ(fps_after(5, 500ms), 15u);
  // 60 pictures over two seconds.
  EXPECT_EQ(fps_after(60, 2s), 30u);
  // Nobody watches any more: the next window counts 0, though pictures came in it.
  receive(12);
  unwatch(id);
  rt::testing::advance_and_run(clock_, io_, 1s);
  EXPECT_EQ(registry_->streams().front().fps, 0u);
}

TEST_F(StreamRegistryTest, AWatchIsAnnouncedAtOnceThenAfter2And6SecondsWhileItLasts) {
  attach("s1");
  attach("s2");
  const auto first = watch("s1", WatchQuality::high);
  EXPECT_EQ(taken("data"), (Requests{R"(data zorv.watch {"sids":["s1"]})"}));
  EXPECT_EQ(after(1999ms, "data"), Requests{});
  EXPECT_EQ(after(1ms, "data"), (Requests{R"(data zorv.watch {"sids":["s1"]})"}));
  const auto second = watch("s2", WatchQuality::high);
  // A second watch of s1 sends an announcement of its own, but the sid is listed once.
  const auto again = watch("s1", WatchQuality::low);
  EXPECT_EQ(taken("data"),
            (Requests{R"(data zorv.watch {"sids":["s1","s2"]})", R"(data zorv.watch {"sids":["s1","s2"]})"}));
  // The later two watches' first repeats at 4 s, the first watch's last at 6 s.
  EXPECT_EQ(after(4s, "data"), Requests(3, R"(data zorv.watch {"sids":["s1","s2"]})"));
  // Another watch of s1 remains.
  unwatch(first);
  unwatch(second);
  EXPECT_EQ(taken("data"),
            (Requests{R"(data zorv.watch {"sids":["s1","s2"]})", R"(data zorv.watch {"sids":["s1"]})"}));
  // Only the watch that remains is repeated, at 8 s; then nothing more.
  EXPECT_EQ(after(10s, "data"), (Requests{R"(data zorv.watch {"sids":["s1"]})"}));
  unwatch(again);
  // Ending the last watch announces an empty list.
  EXPECT_EQ(taken("data"), (Requests{R"(data zorv.watch {"sids":[]})"}));
}

}  // namespace
}  // namespace brelk::voice
