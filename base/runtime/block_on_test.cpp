/*
 * Checks block_on from threads outside the runtime: how a result, a failure or an abandoned task
 * comes back to the blocked caller. Tests that need time to pass use a VirtualClock and first poll
 * sleepers(), so the clock moves, or the context dies, only once the task is really asleep.
 */
#include "base/runtime/block_on.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "base/runtime/async_mutex.h"
#include "base/runtime/clock.h"
#include "base/runtime/runtime.h"

namespace brelk::rt {
namespace {

using namespace std::chrono_literals;

TEST(BlockOn, ReturnsTheResultOfTheTask) {
  Runtime runtime(2);
  auto value = block_on(
      runtime.executor(), []() -> Task<std::unique_ptr<int>> { co_return std::make_unique<int>(5); }(),
      "value");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 5);
  block_on(
      runtime.executor(), []() -> Task<void> { co_return; }(), "void");
}

TEST(BlockOn, TakesAnAsyncLockForAThreadOutsideTheRuntime) {
  Runtime runtime(2);
  AsyncMutex<int> state(1);
  // Taken before block_on, so state.lock() has to wait for the holder task.
  auto held = state.try_lock();
  VirtualClock clock;
  // Released by a task once the main thread is waiting.
  spawn(
      runtime.executor(),
      [](std::optional<AsyncMutex<int>::Guard> guard, VirtualClock& time) -> Task<void> {
        co_await time.sleep_for(1s);
        **guard = 2;
      }(std::move(held), clock),
      "holder");
  std::jthread advancer([&] {
    // Advancing before the holder sleeps would put its deadline at 2s, which nothing would reach,
    // and block_on would hang.
    while (clock.sleepers() == 0) {
      std::this_thread::yield();
    }
    clock.advance(1s);
  });
  auto guard = block_on(runtime.executor(), state.lock(), "set-up lock");
  EXPECT_EQ(*guard, 2);
}

TEST(BlockOn, RethrowsTheTaskFailure) {
  Runtime runtime(1);
  EXPECT_THROW(block_on(
                   runtime.executor(),
                   []() -> Task<int> {
                     throw std::runtime_error("broken");
                     // Makes the lambda a coroutine; without it the throw would happen while the
                     // argument is built, before block_on runs.
                     co_return 0;
                   }(),
                   "failing"),
               std::runtime_error);
}

TEST(BlockOn, ATaskDroppedWithItsContextDoesNotBlockForever) {
  std::optional<boost::asio::io_context> io(std::in_place);
  auto executor = io->get_executor();
  VirtualClock clock;
  auto waiter = std::async(std::launch::async,
                           [&] { return block_on(Executor(executor), clock.sleep_for(1h), "never"); });
  while (clock.sleepers() == 0) {
    // poll() leaves the context stopped when it runs out of work, and a stopped context runs
    // nothing until restarted.
    io->restart();
    io->poll();
    std::this_thread::yield();
  }
  // Destroys the suspended task and the promise in its frame, which ends the wait in result.get().
  io.reset();
  EXPECT_THROW(waiter.get(), std::future_error);
}

}  // namespace
}  // namespace brelk::rt
