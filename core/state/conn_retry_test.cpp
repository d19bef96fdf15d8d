/*
 * Runs conn_retry once from each of five starting states and compares the status, the wake count
 * and the push count afterwards. A counting publisher records the pushes, and a callback placed in
 * sync_task counts the wake-ups. The coroutine is spawned on a local io_context and driven by
 * hand, so it has finished before the state is read again.
 */
#include "core/state/conn_retry.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/runtime/test_support.h"
#include "core/state/connection_status.h"

namespace brelk::state {
namespace {

class CountingHost final : public Publisher {
 public:
  void request() override {}
  rt::Task<void> publish() override {
    ++pushes;
    co_return;
  }
  int pushes = 0;
};

TEST(ConnRetry, WakesTheSupervisorAndShowsConnectingOnlyWhenDown) {
  struct Case {
    std::optional<std::string> before;
    std::optional<std::string> after;
  };
  for (const auto& [before, after] : std::vector<Case>{{"offline", "connecting"},
                                                       {"server_down", "connecting"},
                                                       {"slow", "slow"},
                                                       {"online", "online"},
                                                       {std::nullopt, std::nullopt}}) {
    boost::asio::io_context io;
    Brelk brelk = make_brelk();
    CountingHost host;
    int wakes = 0;
    {
      // The lock has to be given back at the end of this block, because conn_retry waits for the
      // same one.
      auto locked = rt::testing::run_to_end(io, brelk->lock());
      if (before) {
        // Non-default values make it visible that a retry touches only the state word and
        // retry_in_ms, while attempt and detail stay.
        auto status = plain_status(*before);
        status.retry_in_ms = 4000;
        status.attempt = 3;
        status.detail = "timed out";
        (*locked)->sync_status = status;
        (*locked)->sync_task.emplace();
        (*locked)->sync_task->wake = [&wakes] { ++wakes; };
      }
    }
    auto done = rt::spawn(io.get_executor(), conn_retry(brelk, host), "retry");
    rt::testing::run_ready(io);
    EXPECT_TRUE(done.finished());
    auto locked = rt::testing::run_to_end(io, brelk->lock());
    EXPECT_EQ(host.pushes, 1);
    // The wake-up is expected for slow and online too, although their status stays unchanged; only
    // the case without a session has nothing to wake.
    EXPECT_EQ(wakes, before ? 1 : 0);
    if (!after) {
      EXPECT_FALSE((*locked)->sync_status);
      continue;
    }
    const auto& status = *(*locked)->sync_status;
    EXPECT_EQ(status.state, *after);
    EXPECT_EQ(status.retry_in_ms, *after == "connecting" ? 0u : 4000u);
    EXPECT_EQ(status.attempt, 3u);
    EXPECT_EQ(status.detail, "timed out");
  }
}

}  // namespace
}  // namespace brelk::state
