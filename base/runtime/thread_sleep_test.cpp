/*
 * Checks that ThreadSleeper blocks a real thread until virtual time reaches each deadline, and
 * returns at once for deadlines already reached.
 */
#include "base/runtime/thread_sleep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brelk::rt {
namespace {

using namespace std::chrono_literals;

TEST(ThreadSleeper, AThreadWakesWhenVirtualTimeReachesItsDeadlineAgainAndAgain) {
  VirtualClock clock;
  const auto start = clock.now();
  std::atomic<int> woken{0};
  std::jthread sleeper_thread([&] {
    ThreadSleeper sleeper(clock);
    for (int i = 1; i <= 3; ++i) {
      sleeper.sleep_until(start + i * 100ms);
      woken = i;
    }
  });
  for (int i = 1; i <= 3; ++i) {
    // Time may move only once the sleep is registered, or the thread could find its deadline
    // already passed.
    while (clock.sleepers() == 0) {
      std::this_thread::yield();
    }
    // The thread stores woken before sleeping again, so the rounds see 0, 1 and 2.
    EXPECT_EQ(woken.load(), i - 1);
    clock.advance(99ms);
    EXPECT_EQ(clock.sleepers(), 1u);  // not yet
    clock.advance(1ms);
  }
  sleeper_thread.join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_EQ(clock.now() - start, 300ms);
}

TEST(ThreadSleeper, ADeadlineAlreadyPassedDoesNotWait) {
  VirtualClock clock;
  ThreadSleeper sleeper(clock);
  // A deadline equal to now counts as reached; waiting here would hang, as no one advances the
  // clock.
  sleeper.sleep_until(clock.now());
  sleeper.sleep_until(clock.now() - 1s);
  EXPECT_EQ(clock.sleepers(), 0u);
}

}  // namespace
}  // namespace brelk::rt
