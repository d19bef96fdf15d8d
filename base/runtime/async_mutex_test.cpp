#include "base/runtime/async_mutex.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <string>
#include <vector>

#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "base/runtime/test_support.h"

namespace brelk::rt {
namespace {

using namespace std::chrono_literals;
using testing::run_ready;

class AsyncMutexTest : public ::testing::Test {
 protected:
  // Appends `name` to the value once it holds the lock, and keeps the lock for `hold` of virtual time.
  Task<void> take_in_turn(std::string name, Clock::Duration hold) {
    auto guard = co_await mutex.lock();
    guard->push_back(name);
    co_await clock.sleep_for(hold);
  }

  boost::asio::io_context io;
  VirtualClock clock;
  AsyncMutex<std::vector<std::string>> mutex;
  TaskSet tasks;
};

TEST_F(AsyncMutexTest, TryLockFailsWhileHeldAndSucceedsAfterRelease) {
  auto guard = mutex.try_lock();
  ASSERT_TRUE(guard);
  EXPECT_FALSE(mutex.try_lock());
  (*guard)->push_back("first");
  guard.reset();
  auto again = mutex.try_lock();
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->size(), 1U);
}

TEST_F(AsyncMutexTest, MovedGuardKeepsTheLockUntilItsLastOwnerGoes) {
  auto guard = mutex.try_lock();
  ASSERT_TRUE(guard);
  auto moved = std::move(*guard);
  guard.reset();
  EXPECT_FALSE(mutex.try_lock());
  { auto sink = std::move(moved); }
  EXPECT_TRUE(mutex.try_lock());
}

TEST_F(AsyncMutexTest, WaitersGetTheLockInArrivalOrder) {
  auto held = mutex.try_lock();
  for (const char* name : {"a", "b", "c", "d"}) {
    tasks.spawn(io.get_executor(), take_in_turn(name, 0s), name);
    run_ready(io);  // Each one queues before the next starts.
  }
  EXPECT_FALSE(mutex.try_lock());  // Held, and others wait: no barging.
  held.reset();
  run_ready(io);
  auto guard = mutex.try_lock();
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(AsyncMutexTest, TryLockFailsWhileTheLockIsBeingHandedOver) {
  auto held = mutex.try_lock();
  tasks.spawn(io.get_executor(), take_in_turn("waiter", 1s), "waiter");
  run_ready(io);
  held.reset();  // Handed to the waiter, whose task has not run yet.
  EXPECT_FALSE(mutex.try_lock());
  run_ready(io);
  EXPECT_FALSE(mutex.try_lock());
  clock.advance(1s);
  run_ready(io);
  EXPECT_TRUE(mutex.try_lock());
}

TEST_F(AsyncMutexTest, AbortedWaiterDoesNotGetTheLock) {
  auto held = mutex.try_lock();
  TaskHandle first = tasks.spawn(io.get_executor(), take_in_turn("aborted", 0s), "aborted");
  tasks.spawn(io.get_executor(), take_in_turn("second", 0s), "second");
  run_ready(io);
  first.abort();
  run_ready(io);
  EXPECT_TRUE(first.finished());
  held.reset();
  run_ready(io);
  auto guard = mutex.try_lock();
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, std::vector<std::string>{"second"});
}

TEST_F(AsyncMutexTest, AbortAfterHandOverReleasesTheLock) {
  auto held = mutex.try_lock();
  TaskHandle waiter = tasks.spawn(io.get_executor(), take_in_turn("waiter", 1s), "waiter");
  run_ready(io);
  held.reset();    // The lock now belongs to the waiter...
  waiter.abort();  // ...which is aborted before it runs.
  run_ready(io);
  EXPECT_TRUE(waiter.finished());
  EXPECT_TRUE(mutex.try_lock());
}

}  // namespace
}  // namespace brelk::rt
