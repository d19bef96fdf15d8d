/*
 * Checks the capturer loop's timing, source choice and failure counting on a virtual clock. Most
 * tests run the real loop on its own thread against a fake platform: the test waits until that
 * thread sleeps, then moves the time to the end of the sleep, which makes call times exact. The
 * ten-second rule is tested by calling the result handler directly, without a thread.
 */
#include "core/screen/desktop_capture.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/runtime/thread_name.h"
#include "core/screen/fake_capture_platform.h"
#include "core/screen/screen_share.h"

namespace brelk::screen {
namespace {

using namespace std::chrono_literals;
using capture::DesktopCaptureResult;
using testing::FakeCapturePlatform;
using testing::grey_picture;

// A screen share at 30 fps, which makes the loop's period 33,333 µs.
ShareOptions screen_options(std::optional<std::uint64_t> source_id = std::nullopt) {
  return share_options(source_id, false, 30, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

// A share's desktop-capturer thread on virtual time: the test moves the time from one of the thread's
// sleeps to the next.
class DesktopLoop {
 public:
  // Joins the thread before any member it uses goes away. Objects used by a test's capture script
  // must be declared before the DesktopLoop, so that they outlive the thread as well.
  ~DesktopLoop() { stop(); }

  // The thread supplies the stop token as the function's first argument. The platform and the
  // clock go by reference and must outlive the thread.
  void run(FakeCapturePlatform& platform, const ShareOptions& options = screen_options()) {
    thread_ = rt::NamedThread("brelk-screen", run_desktop_capturer, options, feed_, std::ref(platform),
                              std::ref(clock_));
  }

  // Lets the thread run to its next sleep, then wakes it at that sleep's end.
  void step() {
    // The deadline exists only while the thread sleeps, so it may be read only after this wait.
    wait_until_asleep();
    clock_.advance(*clock_.next_deadline() - clock_.now());
  }
  void steps(int count) {
    for (int i = 0; i < count; ++i) {
      step();
    }
  }
  // May be called twice, as the destructor calls it again after a test has done so. The stop
  // request has to come before the time moves: in the other order the woken thread could make one
  // more capture call and upset the counts. Without moving the time, the join would wait forever
  // for a sleeper on the virtual clock.
  void stop() {
    if (!thread_.joinable()) {
      return;
    }
    wait_until_asleep();
    thread_.request_stop();
    clock_.advance(*clock_.next_deadline() - clock_.now());
    thread_.join();
  }
  // Microseconds since the thread started.
  std::int64_t elapsed_us() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(clock_.now() - start_).count();
  }

  rt::VirtualClock& clock() { return clock_; }
  ShareFeed& feed() { return *feed_; }
  // Spins in real time, because virtual time stands still until the test moves it.
  void wait_until_asleep() const {
    while (clock_.sleepers() == 0) {
      std::this_thread::yield();
    }
  }

 private:
  rt::VirtualClock clock_;
  std::shared_ptr<ShareFeed> feed_ = std::make_shared<ShareFeed>(clock_, 30, 0);
  // Initialised from clock_, so it has to be declared after it.
  const rt::Clock::TimePoint start_ = clock_.now();
  rt::NamedThread thread_;
};

// Records when each capture call began, on the loop's virtual time.
struct CallTimes {
  // The capture script appends on the capturer thread while the test reads from its own.
  std::mutex mutex;
  std::vector<std::int64_t> at_us;
  std::vector<std::int64_t> all() {
    std::lock_guard lock(mutex);
    return at_us;
  }
};

TEST(DesktopCapturer, PollsOncePerPeriodAndFollowsAChangedFrameRateAtTheNextTurn) {
  FakeCapturePlatform platform;
  platform.desktop_sources = {{.id = 1, .title = "screen"}};
  platform.desktop_picture = grey_picture(64, 36, 100);
  CallTimes times;
  DesktopLoop running;
  platform.desktop_script = [&](int) {
    std::lock_guard lock(times.mutex);
    times.at_us.push_back(running.elapsed_us());
    return DesktopCaptureResult::success;
  };
  running.run(platform);
  running.steps(3);
  running.wait_until_asleep();
  // The fifth call keeps its old due time of 133,332 µs. Only the turn that makes it reads the new
  // interval, so the sixth follows 16,666 µs later, at 149,998.
  running.feed().set_fps(60);  // while the thread sleeps towards its fifth call
  running.steps(2);
  running.stop();

  EXPECT_EQ(times.all(), (std::vector<std::int64_t>{0, 33'333, 66'666, 99'999, 133'332, 149'998}));
  // The rate is set once before the loop and again only when it changes, not on every turn.
  EXPECT_EQ(platform.desktop_log().max_rates, (std::vector<std::uint32_t>{30, 60}));
  const auto first = running.feed().wait_first_size(0ms);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->width, 64u);
  EXPECT_EQ(first->height, 36u);
  EXPECT_EQ(running.feed().counters().frames_failed.load(), 0u);
}

TEST(DesktopCapturer, ACallLongerThanAPeriodIsFollowedAtOnceWithoutABurstAfterwards) {
  FakeCapturePlatform platform;
  platform.desktop_picture = grey_picture(64, 36, 100);
  CallTimes times;
  DesktopLoop running;
  platform.desktop_script = [&](int call) {
    {
      std::lock_guard lock(times.mutex);
      times.at_us.push_back(running.elapsed_us());
    }
    // Calls are numbered from 0, so this is the second one, begun at 33,333 µs. The script moves
    // the time itself, as a slow capture would, and the call ends at 83,333.
    if (call == 1) {
      running.clock().advance(50ms);  // this call takes a period and a half
    }
    return DesktopCaptureResult::success;
  };
  running.run(platform);
  running.steps(3);
  running.stop();

  // The third call starts as soon as the long one ends. The calls after it are a full period apart
  // again, with none squeezed in for the lost time.
  EXPECT_EQ(times.all(), (std::vector<std::int64_t>{0, 33'333, 83'333, 116'666, 149'999}));
}

TEST(DesktopCapturer, FailedCallsAreCountedOncePerPeriodAndAPermanentErrorFailsTheCapture) {
  struct Case {
    DesktopCaptureResult result;
    bool failed;
  };
  for (const Case& c : {Case{DesktopCaptureResult::error_temporary, false},
                        Case{DesktopCaptureResult::error_permanent, true}}) {
    FakeCapturePlatform platform;
    platform.desktop_script = [&c](int) { return c.result; };
    DesktopLoop running;
    running.run(platform);
    // Temporary errors before any good frame never fail the capture, however long they last.
    running.steps(400);
    running.stop();
    // 400 periods of 33,333 µs make 13,333,200 µs, and stopping adds one more, so the errors last
    // well beyond the ten-second limit.
    EXPECT_GE(running.elapsed_us(), 13'000'000);
    EXPECT_EQ(running.feed().counters().frames_failed.load(), 401u);  // one call at the start, one a period
    EXPECT_EQ(running.feed().counters().capture_failed.load(), c.failed);
    // No good frame came, so there is no first size to report.
    EXPECT_FALSE(running.feed().wait_first_size(0ms).has_value());
  }
}

TEST(DesktopCapturer, ErrorsFailTheCaptureOnlyTenSecondsAfterTheLastGoodFrame) {
  struct Case {
    std::chrono::milliseconds after_frame;
    DesktopCaptureResult error;
    bool failed;
  };
  const Case cases[] = {
      {9'999ms, DesktopCaptureResult::error_temporary, false},
      {10'000ms, DesktopCaptureResult::error_temporary, true},
      {0ms, DesktopCaptureResult::error_permanent, true},
  };
  const auto picture = grey_picture(64, 36, 100);
  for (const Case& c : cases) {
    rt::VirtualClock clock;
    DesktopCaptureState state{
        .feed = std::make_shared<ShareFeed>(clock, 30, 0), .clock = clock, .last_frame = std::nullopt};
    // Sets last_frame, from which the ten seconds are measured.
    on_desktop_capture_result(state, DesktopCaptureResult::success, picture.view());
    clock.advance(c.after_frame);
    // The handler does not look at the frame of a failed capture, so an empty view will do.
    on_desktop_capture_result(state, c.error, {});
    EXPECT_EQ(state.feed->counters().frames_failed.load(), 1u);
    EXPECT_EQ(state.feed->counters().capture_failed.load(), c.failed) << c.after_frame.count();
  }
}

TEST(DesktopCapturer, ChoosesTheFirstListedScreenWithoutASourceAndNoneForAnUnlistedOne) {
  struct Case {
    std::optional<std::uint64_t> source_id;
    std::optional<std::uint64_t> selected;
  };
  for (const Case& c : {Case{std::nullopt, 5}, Case{7, 7}, Case{9, std::nullopt}}) {
    FakeCapturePlatform platform;
    platform.desktop_sources = {{.id = 5, .title = "left"}, {.id = 7, .title = "right"}};
    platform.desktop_script = [](int) { return DesktopCaptureResult::error_temporary; };
    DesktopLoop running;
    running.run(platform, screen_options(c.source_id));
    // Stopping waits for the thread's first sleep, by which time the source has been chosen and
    // one capture made, so the log is complete.
    running.stop();
    const auto calls = platform.desktop_log();
    EXPECT_EQ(calls.kind, capture::DesktopKind::screen);
    EXPECT_TRUE(calls.cursor);
    EXPECT_EQ(calls.selected, c.selected);
  }
}

TEST(DesktopCapturer, WithoutACapturerTheThreadEndsAndTheWaitingStartGivesUp) {
  FakeCapturePlatform platform;
  platform.desktop_available = false;
  rt::VirtualClock clock;
  auto feed = std::make_shared<ShareFeed>(clock, 30, 0);
  rt::NamedThread thread(
      "brelk-screen", run_desktop_capturer,
      share_options(std::nullopt, true, 30, std::nullopt, std::nullopt, std::nullopt, std::nullopt), feed,
      std::ref(platform), std::ref(clock));
  // The 60 s are only an upper bound: the thread's capture_ended is what should end this wait.
  EXPECT_FALSE(feed->wait_first_size(60s).has_value());
  thread.join();
  // The thread returned before its loop, so it never slept on the clock.
  EXPECT_EQ(clock.sleepers(), 0u);
}

}  // namespace
}  // namespace brelk::screen
