#include "base/runtime/blocking.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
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

}  // namespace
}  // namespace brelk::rt
