/*
 * Runs tasks on real worker threads and checks how the runtime, mutex, channel and virtual clock
 * behave under contention, abort and stop. The test thread waits for the workers through promises
 * and join_blocking(), so it reads results only after the tasks have delivered them. Mutexes and
 * clocks are shared with the tasks by reference.
 */
#include "base/runtime/runtime.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/runtime/async_mutex.h"
#include "base/runtime/channel.h"
#include "base/runtime/clock.h"
#include "base/runtime/task.h"

namespace brelk::rt {
namespace {

TEST(Runtime, WorkersAreNamedAndRunTasks) {
  Runtime runtime(3);
  EXPECT_EQ(runtime.workers(), 3U);
  std::promise<std::string> name;
  spawn(
      runtime.executor(),
      [](std::promise<std::string>& out) -> Task<void> {
        out.set_value(std::string(current_thread_name()));
        co_return;
      }(name),
      "name");
  EXPECT_EQ(name.get_future().get(), "brelk-worker");
}

TEST(Runtime, DefaultsToOneWorkerPerLogicalProcessor) {
  Runtime runtime;
  EXPECT_EQ(runtime.workers(), std::max(1U, std::thread::hardware_concurrency()));
}

// Many tasks on many workers contend for one lock and one channel.
TEST(Runtime, ContendedMutexAndChannelAcrossWorkers) {
  constexpr int kTasks = 32;
  constexpr int kRounds = 50;
  // Declared outside the block, so the counter and the channel outlive the runtime, whose
  // destructor joins the workers.
  AsyncMutex<int> counter(0);
  auto [tx, rx] = unbounded<int>();
  {
    Runtime runtime(4);
    TaskSet tasks;
    for (int t = 0; t < kTasks; ++t) {
      tasks.spawn(
          runtime.executor(),
          [](AsyncMutex<int>& shared, UnboundedSender<int> sender) -> Task<void> {
            for (int round = 0; round < kRounds; ++round) {
              auto guard = co_await shared.lock();
              // A plain int: only the lock keeps increments from four workers from being lost.
              ++*guard;
              sender.send(1);
            }
          }(counter, tx),
          "worker");
    }
    { auto dropped = std::move(tx); }
    std::promise<int> received;
    spawn(
        runtime.executor(),
        [](UnboundedReceiver<int>& receiver, std::promise<int>& out) -> Task<void> {
          int sum = 0;
          // Ends when no sender is left: each task's copy goes with its coroutine and the test's
          // own was dropped above; had it stayed, this loop would never finish.
          while (auto value = co_await receiver.receive()) {
            sum += *value;
          }
          out.set_value(sum);
        }(rx, received),
        "receiver")
        .join_blocking();
    EXPECT_EQ(received.get_future().get(), kTasks * kRounds);
  }
  auto guard = counter.try_lock();
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, kTasks * kRounds);
}

TEST(Runtime, AbortFromAnotherThreadWhileTasksRun) {
  Runtime runtime(4);
  AsyncMutex<int> mutex(0);
  auto held = mutex.try_lock();
  TaskSet tasks;
  std::vector<TaskHandle> handles;
  for (int i = 0; i < 16; ++i) {
    handles.push_back(tasks.spawn(
        runtime.executor(), [](AsyncMutex<int>& m) -> Task<void> { auto g = co_await m.lock(); }(mutex),
        "waiter"));
  }
  // The test holds the lock, so none of the 16 tasks can get it; some may not even have reached
  // lock() yet.
  tasks.abort_all();
  for (const auto& handle : handles) {
    handle.join_blocking();
  }
  // No waiter is left to take the handover, so the lock falls free.
  held.reset();
  EXPECT_TRUE(mutex.try_lock());
}

TEST(Runtime, VirtualClockWakesSleepersOnTheWorkers) {
  VirtualClock clock;
  Runtime runtime(4);
  constexpr int kSleepers = 24;
  std::array<std::atomic<bool>, kSleepers> on_time{};
  TaskSet tasks;
  std::vector<TaskHandle> handles;
  const auto start = clock.now();
  // Deadlines cycle through 1 to 5 s (i = 23 gives 1 + 3 = 4 s), so the one advance by 5 s makes
  // them all due.
  for (int i = 0; i < kSleepers; ++i) {
    handles.push_back(tasks.spawn(
        runtime.executor(),
        [](VirtualClock& time, Clock::TimePoint deadline, std::atomic<bool>& ok) -> Task<void> {
          co_await time.sleep_until(deadline);
          ok = time.now() >= deadline;
        }(clock, start + std::chrono::seconds(1 + i % 5), on_time[i]),
        "sleeper"));
  }
  // A task that reached its sleep after the advance would find the deadline already passed, and
  // its wake-up would go untested.
  while (clock.sleepers() < kSleepers) {
    std::this_thread::yield();
  }
  clock.advance(std::chrono::seconds(5));
  for (const auto& handle : handles) {
    handle.join_blocking();
  }
  for (const auto& ok : on_time) {
    EXPECT_TRUE(ok);
  }
}

TEST(Runtime, StopIsIdempotentAndCanComeFromAWorker) {
  Runtime runtime(2);
  std::promise<void> stopped;
  spawn(
      runtime.executor(),
      [](Runtime& owner, std::promise<void>& done) -> Task<void> {
        // On a worker, stop() returns without joining, as a thread cannot join itself; this
        // coroutine then carries on to set the promise.
        owner.stop();
        done.set_value();
        co_return;
      }(runtime, stopped),
      "stopper");
  stopped.get_future().wait();
  // This call, from outside, joins the workers; the destructor's later one finds nothing joinable.
  runtime.stop();
}

}  // namespace
}  // namespace brelk::rt
