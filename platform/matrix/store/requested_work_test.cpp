#include "platform/matrix/store/requested_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace brelk::matrix::store {
namespace {

// Requests made while the start is still going on are served once it is over, or, where it failed,
// dropped: waiting for the work to be idle never waits for a run that cannot come.
TEST(RequestedWork, RequestsMadeDuringTheStartAreServedOrDroppedWithIt) {
  for (const bool starts : {true, false}) {
    SCOPED_TRACE(starts ? "started" : "failed to start");
    std::promise<void> requested;
    auto asked = requested.get_future().share();
    std::atomic<int> runs = 0;
    RequestedWork work(
        "test-work",
        [&] {
          asked.wait();
          return starts;
        },
        [&] {
          ++runs;
          return true;
        });
    work.request();
    requested.set_value();
    work.wait_until_idle();
    EXPECT_EQ(runs, starts ? 1 : 0);
    EXPECT_EQ(work.done(), starts ? 1u : 0u);
    work.request();
    work.wait_until_idle();
    EXPECT_EQ(work.done(), starts ? 2u : 0u);
  }
}

TEST(RequestedWork, NothingRunsOnceStopped) {
  std::atomic<int> runs = 0;
  RequestedWork work(
      "test-work", [] { return true; }, [&] { return ++runs > 0; });
  work.stop();
  work.request();
  work.wait_until_idle();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(work.done(), 0u);
}

}  // namespace
}  // namespace brelk::matrix::store
