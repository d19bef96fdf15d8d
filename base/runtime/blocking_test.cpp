#include "base/runtime/blocking.h"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

namespace brelk::rt {
namespace {

TEST(RunBlocking, RunsOnThePoolAndResumesOnTheCallersExecutor) {
  BlockingPool pool(2);
  boost::asio::io_context io;
  std::thread::id worker;
  std::thread::id resumed;
  std::optional<int> result;
  bool thrown = false;
  boost::asio::co_spawn(
      io,
      [&]() -> Task<void> {
        auto answer = [&] {
          worker = std::this_thread::get_id();
          return 42;
        };
        result = co_await run_blocking(pool, answer);
        resumed = std::this_thread::get_id();
        try {
          auto broken = []() -> int { throw std::runtime_error("broken"); };
          co_await run_blocking(pool, broken);
        } catch (const std::runtime_error&) {
          thrown = true;
        }
      },
      boost::asio::detached);
  io.run();
  EXPECT_EQ(result, 42);
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(resumed, std::this_thread::get_id());
  EXPECT_TRUE(thrown);
}

// A task aborted while its blocking work runs (a time-out, a call that ends) used to take the whole
// process down: the work's own coroutine, cancelled with it, threw as it handed the result back.
TEST(RunBlocking, ATaskCancelledWhileItsWorkRunsEndsAndTheProcessGoesOn) {
  BlockingPool pool(2);  // a free thread takes the cancellation on while the other one works
  boost::asio::io_context io;
  boost::asio::cancellation_signal cancel;
  std::latch started(1);
  std::latch release(1);
  std::promise<void> ended;
  boost::asio::co_spawn(
      io,
      [&]() -> Task<void> {
        auto work = [&] {
          started.count_down();
          release.wait();
          return 7;
        };
        co_await run_blocking(pool, work);
      },
      boost::asio::bind_cancellation_slot(cancel.slot(),
                                          [&](const std::exception_ptr&) { ended.set_value(); }));
  std::thread runner([&] { io.run(); });
  started.wait();
  std::promise<void> cancelled;
  boost::asio::post(io, [&] {
    cancel.emit(boost::asio::cancellation_type::terminal);
    cancelled.set_value();
  });
  cancelled.get_future().wait();
  // The cancellation travels on to the pool in order: once this has run there, it has arrived too.
  std::promise<void> passed_on;
  boost::asio::post(pool.executor(), [&] { passed_on.set_value(); });
  passed_on.get_future().wait();
  release.count_down();
  runner.join();
  EXPECT_EQ(ended.get_future().wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

}  // namespace
}  // namespace brelk::rt
