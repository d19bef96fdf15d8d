/*
 * Checks both ways a signal reaches a task: as a permit stored before the wait and as a wake of a
 * task already waiting.
 */
#include "base/runtime/notify.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/runtime/test_support.h"

namespace brelk::rt {
namespace {

Task<int> waited(Notify notify) {
  co_await notify.wait();
  co_return 1;
}

TEST(Notify, APermitKeptForTheNextWaitIsUsedOnce) {
  boost::asio::io_context io;
  Notify notify;
  notify.notify();
  notify.notify();  // still one permit
  EXPECT_EQ(rt::testing::run_to_end(io, waited(notify)), 1);
  // The permit is spent, so the task never gets past its wait and there is no result.
  EXPECT_EQ(rt::testing::run_to_end(io, waited(notify)), std::nullopt);
}

TEST(Notify, WakesAWaitingTask) {
  boost::asio::io_context io;
  Notify notify;
  bool woke = false;
  spawn(
      io.get_executor(),
      [](Notify n, bool& out) -> Task<void> {
        co_await n.wait();
        out = true;
      }(notify, woke),
      "wait");
  // Brings the task into its wait first; otherwise notify() would merely store a permit.
  rt::testing::run_ready(io);
  EXPECT_FALSE(woke);
  notify.notify();
  rt::testing::run_ready(io);
  EXPECT_TRUE(woke);
}

}  // namespace
}  // namespace brelk::rt
