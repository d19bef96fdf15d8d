#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <memory>
#include <thread>
#include <vector>

#include "base/runtime/async_mutex.h"
#include "base/runtime/channel.h"
#include "base/runtime/clock.h"
#include "base/runtime/runtime.h"
#include "base/runtime/task.h"
#include "base/runtime/test_support.h"

namespace brelk::rt {
namespace {

using namespace std::chrono_literals;
using testing::run_ready;

// Tasks parked in our primitives when their io_context goes are dropped with it, as Asio's own
// operations are: no leak through a task that owns what it waits on, and no use of the dead context by
// a primitive that outlives it.
TEST(Shutdown, TasksParkedInPrimitivesAreDroppedWithTheirContext) {
  VirtualClock clock;
  AsyncMutex<int> mutex(0);
  auto held = mutex.try_lock();
  auto [tx, rx] = unbounded<int>();
  std::vector<TaskHandle> handles;
  {
    boost::asio::io_context io;
    handles.push_back(spawn(io.get_executor(), clock.sleep_for(1h), "sleeper"));
    handles.push_back(spawn(
        io.get_executor(), [](AsyncMutex<int>& m) -> Task<void> { auto guard = co_await m.lock(); }(mutex),
        "locker"));
    handles.push_back(spawn(
        io.get_executor(),
        [](UnboundedReceiver<int>& receiver) -> Task<void> { co_await receiver.receive(); }(rx), "receiver"));
    // Owns both ends of the channel it waits on: only the context can let it go.
    auto [own_tx, own_rx] = oneshot<int>();
    handles.push_back(spawn(
        io.get_executor(),
        [](OneshotSender<int> sender, OneshotReceiver<int> receiver) -> Task<void> {
          (void)co_await receiver.receive();
          sender.send(1);
        }(std::move(own_tx), std::move(own_rx)),
        "self_waiter"));
    handles.push_back(spawn(
        io.get_executor(), [](TaskHandle other) -> Task<void> { co_await other.join(); }(handles[0]),
        "joiner"));
    run_ready(io);
    EXPECT_EQ(clock.sleepers(), 1U);
  }
  for (const auto& handle : handles) {
    EXPECT_TRUE(handle.finished());  // Ended with their context.
    handle.join_blocking();
    handle.abort();
  }
  held.reset();
  clock.advance(2h);
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(mutex.try_lock());
}

TEST(Shutdown, RuntimeDropsItsParkedTasksWhenDestroyed) {
  VirtualClock clock;
  AsyncMutex<int> mutex(0);
  auto held = mutex.try_lock();
  TaskHandle sleeper;
  TaskHandle locker;
  {
    Runtime runtime(2);
    sleeper = spawn(runtime.executor(), clock.sleep_for(1h), "sleeper");
    locker = spawn(
        runtime.executor(),
        [](AsyncMutex<int>& m, VirtualClock& c) -> Task<void> {
          co_await c.sleep_for(1min);
          auto guard = co_await m.lock();
        }(mutex, clock),
        "locker");
    while (clock.sleepers() < 2) {
      std::this_thread::yield();
    }
    clock.advance(1min);  // The locker goes on to the mutex, wherever it is when the runtime goes.
  }
  EXPECT_TRUE(sleeper.finished());
  EXPECT_TRUE(locker.finished());
  held.reset();
  clock.advance(2h);
  EXPECT_TRUE(mutex.try_lock());
}

}  // namespace
}  // namespace brelk::rt
