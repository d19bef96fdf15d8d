/*
 * Drives coroutines against a virtual clock on an io_context that the test thread itself runs, so
 * both time and scheduling are under the test's control. The tests spawn tasks, run the context
 * until they sit in their sleeps, advance the clock, then run the context again so that woken
 * tasks go on. Names noted on waking and the clock's count of sleepers show who woke and who still
 * waits. The last test reads the real clock instead.
 */
#include "base/runtime/clock.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "base/runtime/task.h"
#include "base/runtime/test_support.h"

namespace brelk::rt {
namespace {

using namespace std::chrono_literals;
using testing::run_ready;

class VirtualClockTest : public ::testing::Test {
 protected:
  // Notes the name only after the sleep ends, so `woken` records the wake order; the by-value name
  // lives in the coroutine frame across the suspension.
  Task<void> sleep_and_note(Clock::Duration duration, std::string name) {
    co_await clock.sleep_for(duration);
    woken.push_back(std::move(name));
  }

  boost::asio::io_context io;
  VirtualClock clock;
  std::vector<std::string> woken;
  // Declared last, so destroyed first, while the clock, the context and `woken` that its tasks
  // refer to still exist.
  TaskSet tasks;
};

TEST_F(VirtualClockTest, AdvanceWakesDueSleepersInDeadlineOrder) {
  // Started out of order; "b1" and "b2" share a deadline and keep their start order.
  tasks.spawn(io.get_executor(), sleep_and_note(3s, "c"), "c");
  tasks.spawn(io.get_executor(), sleep_and_note(1s, "a"), "a");
  tasks.spawn(io.get_executor(), sleep_and_note(2s, "b1"), "b1");
  tasks.spawn(io.get_executor(), sleep_and_note(2s, "b2"), "b2");
  tasks.spawn(io.get_executor(), sleep_and_note(10s, "late"), "late");
  run_ready(io);
  const auto start = clock.now();

  clock.advance(999ms);
  run_ready(io);
  EXPECT_TRUE(woken.empty());

  // 999 ms + 2001 ms lands exactly on the 3 s deadline of "c", so a deadline that is just reached
  // counts as due.
  clock.advance(2001ms);
  run_ready(io);
  EXPECT_EQ(woken, (std::vector<std::string>{"a", "b1", "b2", "c"}));
  EXPECT_EQ(clock.now() - start, 3s);
  EXPECT_EQ(clock.sleepers(), 1U);
}

TEST_F(VirtualClockTest, AdvanceAndRunWakesATaskThatSleepsAgainWithinTheSpan) {
  int ticks = 0;
  // The lambda captures nothing: its closure is gone once the statement ends, while the parameters
  // stay in the coroutine frame.
  tasks.spawn(
      io.get_executor(),
      [](VirtualClock& time, int& count) -> Task<void> {
        for (;;) {
          co_await time.sleep_for(1s);
          ++count;
        }
      }(clock, ticks),
      "ticker");
  const auto start = clock.now();
  // The ticker sets its next sleep only when it runs, so a single jump would wake it once; ten
  // ticks need it to run at each second.
  testing::advance_and_run(clock, io, 10500ms);
  EXPECT_EQ(ticks, 10);
  EXPECT_EQ(clock.now() - start, 10500ms);
  // The tenth wake came at 10 s, not at 10.5 s, so the next one is due at 11 s.
  EXPECT_EQ(clock.next_deadline(), start + 11s);
}

TEST_F(VirtualClockTest, SleepThatIsAlreadyDueCompletesWithoutAdvance) {
  tasks.spawn(io.get_executor(), sleep_and_note(0s, "zero"), "zero");
  tasks.spawn(io.get_executor(), sleep_and_note(-5s, "negative"), "negative");
  run_ready(io);
  EXPECT_EQ(woken, (std::vector<std::string>{"zero", "negative"}));
}

TEST_F(VirtualClockTest, SystemTimeMovesWithTheSteadyTime) {
  const auto system_start = clock.system_now();
  clock.advance(90min);
  EXPECT_EQ(clock.system_now() - system_start, 90min);
  EXPECT_EQ(VirtualClock(std::chrono::system_clock::time_point(1000s)).system_now(),
            std::chrono::system_clock::time_point(1000s));
}

TEST_F(VirtualClockTest, SleepForeverDoesNotOverflow) {
  tasks.spawn(io.get_executor(), sleep_and_note(Clock::Duration::max(), "never"), "never");
  run_ready(io);
  // 876,000 h is about 3.15e18 ns, which still fits a signed 64-bit count; adding Duration::max()
  // to a positive time does not.
  clock.advance(24h * 365 * 100);
  run_ready(io);
  EXPECT_TRUE(woken.empty());
  EXPECT_EQ(clock.sleepers(), 1U);
}

struct TimeoutCase {
  const char* name;
  Clock::Duration work;
  Clock::Duration limit;
  bool times_out;
};

void PrintTo(const TimeoutCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

class WithTimeout : public VirtualClockTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(WithTimeout, EndsAtTheLimitOrWithTheResult) {
  // Stays empty until the task ends, which tells "not finished" from a timeout error.
  std::optional<Result<int>> result;
  tasks.spawn(
      io.get_executor(),
      [](VirtualClock& clock, Clock::Duration work, Clock::Duration limit,
         std::optional<Result<int>>& out) -> Task<void> {
        out = co_await with_timeout(
            clock, limit,
            [](VirtualClock& inner_clock, Clock::Duration inner_work) -> Task<int> {
              co_await inner_clock.sleep_for(inner_work);
              co_return 7;
            }(clock, work),
            "timed out");
      }(clock, GetParam().work, GetParam().limit, result),
      "timed");
  run_ready(io);
  // Moves just to the earlier end: for "fires" min(10 s, 3 s) = 3 s leaves the work 7 s short, for
  // "just_inside" 2999 ms leaves the limit 1 ms away.
  clock.advance(std::min(GetParam().work, GetParam().limit));
  run_ready(io);
  ASSERT_TRUE(result);
  if (GetParam().times_out) {
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().message(), "timed out");
    const auto* failure = std::get_if<TransportFailure>(result->error().kind());
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->cause, TransportFailure::Cause::timed_out);
  } else {
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, 7);
  }
  EXPECT_EQ(clock.sleepers(), 0U);  // The loser was cancelled and left the clock.
}

INSTANTIATE_TEST_SUITE_P(Cases, WithTimeout,
                         ::testing::Values(TimeoutCase{"fires", 10s, 3s, true},
                                           TimeoutCase{"does_not_fire", 2s, 3s, false},
                                           TimeoutCase{"just_inside", 2999ms, 3s, false}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST_F(VirtualClockTest, WithTimeoutRethrowsTheTaskFailureAtOnce) {
  bool rethrown = false;
  tasks.spawn(
      io.get_executor(),
      [](VirtualClock& time, bool& caught) -> Task<void> {
        try {
          co_await with_timeout(
              time, 1h,
              []() -> Task<void> {
                // The co_return below makes this a coroutine, so the throw happens when it is
                // awaited, not when the lambda is called.
                throw std::runtime_error("broken");
                co_return;
              }(),
              "late");
        } catch (const std::runtime_error&) {
          caught = true;
        }
      }(clock, rethrown),
      "failing");
  run_ready(io);
  EXPECT_TRUE(rethrown);
  // The one-hour limit is gone too, although time never moved.
  EXPECT_EQ(clock.sleepers(), 0U);
}

TEST_F(VirtualClockTest, AbortingTheCallerAbortsBothSides) {
  TaskHandle task = tasks.spawn(
      io.get_executor(),
      [](VirtualClock& clock) -> Task<void> {
        (void)co_await with_timeout(clock, 1h, clock.sleep_for(2h), "late");
      }(clock),
      "caller");
  run_ready(io);
  EXPECT_EQ(clock.sleepers(), 2U);
  task.abort();
  run_ready(io);
  EXPECT_TRUE(task.finished());
  EXPECT_EQ(clock.sleepers(), 0U);
}

TEST(RealClock, ReadsTheMachineClocks) {
  const auto before = std::chrono::steady_clock::now();
  // The steady clock cannot go back, so a later reading is at least `before`; the system clock may
  // be adjusted between two readings, hence the second of room below.
  EXPECT_GE(real_clock().now(), before);
  EXPECT_LE(real_clock().system_now() - std::chrono::system_clock::now(), 1s);
}

}  // namespace
}  // namespace brelk::rt
