#include "core/screen/capture_end_watch.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "base/runtime/test_support.h"

namespace brelk::screen {
namespace {

using namespace std::chrono_literals;

TEST(WatchCaptureEnd, EndsTheShareWithinAPeriodOfItsCaptureFinishing) {
  boost::asio::io_context io;
  rt::VirtualClock clock;
  bool finished = false;
  int ends = 0;
  boost::asio::co_spawn(io,
                        watch_capture_end(
                            clock, [&] { return finished; }, [&] { ++ends; }),
                        boost::asio::detached);
  rt::testing::advance_and_run(clock, io, 10s);
  EXPECT_EQ(ends, 0);
  finished = true;  // the window closed
  rt::testing::advance_and_run(clock, io, 999ms);
  EXPECT_EQ(ends, 0);
  rt::testing::advance_and_run(clock, io, 1ms);
  EXPECT_EQ(ends, 1);
  rt::testing::advance_and_run(clock, io, 10s);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(clock.sleepers(), 0u);
}

TEST(WatchCaptureEnd, ACaptureThatHasAlreadyEndedEndsAtOnce) {
  boost::asio::io_context io;
  rt::VirtualClock clock;
  int ends = 0;
  boost::asio::co_spawn(io,
                        watch_capture_end(
                            clock, [] { return true; }, [&] { ++ends; }),
                        boost::asio::detached);
  rt::testing::run_ready(io);
  EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace brelk::screen
