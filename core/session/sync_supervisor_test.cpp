/*
 * Runs the supervisor against a local test homeserver with injected faults and checks the
 * connection statuses it publishes. Each fixture test starts one loop in `SetUp`, reads its events
 * from a channel and can move time with a virtual clock, so back-offs of seconds pass at once
 * while HTTP requests still take real time. A test that advances the clock first waits for the
 * loop to reach its timer, since an earlier advance would not count towards it. The last test
 * calls the error classification directly.
 */
#include "core/session/sync_supervisor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/runtime/clock.h"
#include "core/state/test_session_host.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::session {
namespace {

using homeserver::Fault;
using namespace std::chrono_literals;

// Plays the local router: `nudges` is atomic because the supervisor's task raises it on another
// thread while the test reads it, and `label` is changed only where no supervisor runs.
class RouterHost final : public state::testing::QuietNeighbours {
 public:
  void nudge_router() override { ++nudges; }
  std::string current_route_label() override { return label; }
  std::atomic<int> nudges{0};
  std::string label;
};

struct Seen {
  std::string state;
  std::uint64_t retry_in_ms;
  std::uint32_t attempt;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << seen.state << "/" << seen.retry_in_ms << "/" << seen.attempt;
}

class SyncSupervisorTest : public ::testing::Test {
 protected:
  // gtest runs this after the constructors of derived fixtures, so their changes to `config_` are
  // already in place when the client is made.
  void SetUp() override {
    client_ = accounts_.signed_in("alice", config_);
    auto [sender, receiver] = rt::unbounded<state::ClientEvent>();
    receiver_.emplace(std::move(receiver));
    live_ = spawn_live_task(tasks_, client_, std::move(sender), state::testing::shared_host(host_), clock_,
                            {.request_timeout = 200ms, .grace = 15s, .slow_margin = 8s});
  }
  // The loop uses the clock and the accounts' pool, so it is ended and joined while those members
  // still exist.
  void TearDown() override {
    tasks_.end();
    accounts_.run(tasks_.join_all());
  }

  // Drops events of other kinds. A closed channel fails the check and yields an empty status, so
  // the test reports it instead of waiting for ever.
  records::SyncStatus next_status() {
    for (;;) {
      auto event = accounts_.run(receiver_->receive());
      EXPECT_TRUE(event);
      if (!event) {
        return {};
      }
      if (auto* connection = std::get_if<state::ConnectionEvent>(&*event)) {
        return connection->status;
      }
    }
  }
  Seen next() {
    auto status = next_status();
    return {status.state, status.retry_in_ms, status.attempt};
  }

  // Waits until the supervisor sleeps in its back-off of `wait`.
  void until_backing_off(rt::Clock::Duration wait) {
    // The loop runs on other threads, so this polls in real time, for about five seconds. The
    // distance must match exactly: a round's own deadline is a pending timer too, and only the
    // remaining time tells the two apart.
    for (int i = 0; i < 5000; ++i) {
      if (auto due = clock_.next_deadline(); due && *due - clock_.now() == wait) {
        return;
      }
      std::this_thread::sleep_for(1ms);
    }
    FAIL() << "no back-off wait";
  }

  // No retries inside the client and a short HTTP time-out: each round is one request.
  matrix::RequestConfig config_{.timeout = 400ms, .retries = 0};
  // Declaration order matters: `accounts_` refers to `server_`, and `tasks_` takes its executor
  // from `accounts_`, so each is built after and destroyed before what it uses.
  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  rt::VirtualClock clock_;
  std::shared_ptr<RouterHost> host_ = std::make_shared<RouterHost>();
  state::SessionTasks tasks_{accounts_.pool().get_executor()};
  std::shared_ptr<matrix::Client> client_;
  std::optional<rt::UnboundedReceiver<state::ClientEvent>> receiver_;
  state::SyncTask live_;
};

TEST_F(SyncSupervisorTest, StatusGoesOfflineThenServerDownThenOnlineWithTheBackoff) {
  EXPECT_EQ(next(), (Seen{"online", 0, 0}));

  // A connection broken mid-exchange is the network's; a failure the server answers is the server's.
  // curl sends a request that died on a reused connection once more on a fresh one.
  server_.add_fault({.kind = Fault::Kind::reset, .path_contains = "/sync", .times = 2});
  auto offline = next_status();
  EXPECT_EQ(offline.state, "offline");
  EXPECT_EQ(offline.retry_in_ms, 1000u);
  EXPECT_EQ(offline.attempt, 1u);
  EXPECT_NE(offline.detail.find("reset"), std::string::npos) << offline.detail;

  until_backing_off(1s);
  // The fault goes in while the loop sleeps, so the round after the wait is sure to meet it.
  server_.add_fault({.kind = Fault::Kind::status, .path_contains = "/sync", .status = 502, .times = 1});
  // One millisecond short of the wait the timer must still be pending; the last one starts the
  // second round, whose failure doubles the wait to 2000 ms.
  clock_.advance(999ms);
  EXPECT_TRUE(clock_.next_deadline());
  clock_.advance(1ms);
  auto down = next_status();
  EXPECT_EQ((Seen{down.state, down.retry_in_ms, down.attempt}), (Seen{"server_down", 2000, 2}));
  EXPECT_EQ(down.detail, "[502 / M_UNKNOWN] Injected failure");

  until_backing_off(2s);
  clock_.advance(2s);
  EXPECT_EQ(next(), (Seen{"online", 0, 0}));
  EXPECT_GT(live_.last_sync_ms->load(), 0u);
  // Two rounds failed, and classifying a failure nudges the router.
  EXPECT_GE(host_->nudges.load(), 2);
}

TEST_F(SyncSupervisorTest, ARetryEndsTheBackoffAtOnce) {
  EXPECT_EQ(next(), (Seen{"online", 0, 0}));
  // Five faults cover attempts 1 to 5: the first failure, then one for each wake in the loop
  // below. The sixth round meets no fault. The clock is never advanced, so only `wake` can end the
  // waits.
  server_.add_fault({.kind = Fault::Kind::status, .path_contains = "/sync", .status = 503, .times = 5});
  EXPECT_EQ(next(), (Seen{"server_down", 1000, 1}));
  for (std::uint32_t attempt = 2; attempt <= 5; ++attempt) {
    live_.wake();
    auto status = next_status();
    EXPECT_EQ(status.attempt, attempt);
  }
  live_.wake();
  EXPECT_EQ(next(), (Seen{"online", 0, 0}));
}

TEST_F(SyncSupervisorTest, NoAnswerWithinTheDeadlineCountsAsOffline) {
  EXPECT_EQ(next(), (Seen{"online", 0, 0}));
  // A request that hangs longer than the round may last: the round is abandoned in virtual time.
  server_.add_fault({.kind = Fault::Kind::latency, .path_contains = "/sync", .latency = 300ms, .times = -1});
  for (int i = 0; i < 5000 && !(clock_.next_deadline() && *clock_.next_deadline() - clock_.now() == 15200ms);
       ++i) {
    std::this_thread::sleep_for(1ms);
  }
  clock_.advance(15200ms);
  auto status = next_status();
  EXPECT_EQ(status.state, "offline");
  EXPECT_EQ(status.detail, "sync: no response in 15 s");
}

TEST_F(SyncSupervisorTest, ARejectedTokenEndsTheSessionAndTheLoop) {
  EXPECT_EQ(next(), (Seen{"online", 0, 0}));
  server_.with_world([](homeserver::World& world) {
    world.soft_logout("@alice:localhost");
    return 0;
  });
  auto ended = next_status();
  EXPECT_EQ(ended.state, "session_ended");
  EXPECT_TRUE(ended.soft_logout);
  EXPECT_EQ(ended.attempt, 0u);
  // The loop ends by itself here: the join returns before `TearDown` ends the session's tasks.
  accounts_.run(live_.task.join());
  EXPECT_TRUE(live_.task.finished());
}

std::size_t sync_requests(const homeserver::Server& server) {
  const auto log = server.request_log();
  return static_cast<std::size_t>(std::ranges::count(log, std::string("GET /_matrix/client/v3/sync")));
}

// Sync answers are taken up to 64 KiB here, so a test can make one too large cheaply.
class RefusedAnswerTest : public SyncSupervisorTest {
 protected:
  RefusedAnswerTest() { config_.max_sync_body = 64 << 10; }
};

TEST_F(RefusedAnswerTest, AnAnswerRefusedForItsSizeBacksOffLikeOtherFailures) {
  EXPECT_EQ(next(), (Seen{"online", 0, 0}));
  // 100 KiB of trailing spaces leave the JSON valid, so the limit of 65536 bytes alone causes the
  // refusal.
  server_.add_fault({.kind = Fault::Kind::rewrite,
                     .path_contains = "/sync",
                     .rewrite = [](std::string body) { return body + std::string(100 << 10, ' '); },
                     .times = 2});
  auto refused = next_status();
  EXPECT_EQ((Seen{refused.state, refused.retry_in_ms, refused.attempt}), (Seen{"server_down", 1000, 1}));
  EXPECT_NE(refused.detail.find("too large"), std::string::npos) << refused.detail;
  until_backing_off(1s);
  const std::size_t asked = sync_requests(server_);
  clock_.advance(999ms);
  EXPECT_EQ(sync_requests(server_), asked);
  clock_.advance(1ms);
  auto again = next_status();
  EXPECT_EQ((Seen{again.state, again.retry_in_ms, again.attempt}), (Seen{"server_down", 2000, 2}));
  until_backing_off(2s);
  clock_.advance(2s);
  EXPECT_EQ(next(), (Seen{"online", 0, 0}));
}

// A megabyte of answer can take longer than the short time-out to arrive on a busy machine.
class LongAnswerTest : public SyncSupervisorTest {
 protected:
  LongAnswerTest() { config_.timeout = 30s; }
};

TEST_F(LongAnswerTest, AnAbsurdSyncTokenIsRefusedWithTheBackoffAndSyncGoesOnFromTheKeptOne) {
  EXPECT_EQ(next(), (Seen{"online", 0, 0}));
  server_.add_fault({.kind = Fault::Kind::rewrite,
                     .path_contains = "/sync",
                     .rewrite =
                         [](std::string body) {
                           auto answer = nlohmann::json::parse(body);
                           // 1 << 20 is 1048576 characters, the length the error must name. This
                           // fixture keeps the default body limit, which lets the answer through
                           // to the token check.
                           answer["next_batch"] = std::string(1 << 20, 'x');
                           return answer.dump();
                         },
                     .times = 1});
  auto refused = next_status();
  EXPECT_EQ((Seen{refused.state, refused.retry_in_ms, refused.attempt}), (Seen{"server_down", 1000, 1}));
  EXPECT_NE(refused.detail.find("next_batch is 1048576 bytes long"), std::string::npos) << refused.detail;
  until_backing_off(1s);
  clock_.advance(1s);
  EXPECT_EQ(next(), (Seen{"online", 0, 0}));
}

TEST(ClassifySyncError, ProxyFailuresAreJudgedByTheRouteInUse) {
  RouterHost router;
  const state::SessionHost host = host_of(router);
  using Cause = TransportFailure::Cause;
  const Error proxy = Error("error sending request: CONNECT tunnel failed, response 502")
                          .with_kind(TransportFailure{.cause = Cause::other, .at_proxy = true});
  EXPECT_EQ(classify_sync_error(proxy, false, host).kind, "server_down");
  router.label = "entry server timed out";
  // The same error now counts as the network's: only the label changed.
  EXPECT_EQ(classify_sync_error(proxy, false, host).kind, "offline");
  EXPECT_EQ(classify_sync_error(Error("Connection Reset by peer").with_kind(TransportFailure{Cause::reset}),
                                false, host)
                .kind,
            "offline");
  // A failure the proxy did not cause is judged by its own kind.
  EXPECT_EQ(
      classify_sync_error(Error("refused").with_kind(TransportFailure{Cause::refused}), false, host).kind,
      "server_down");
  // One nudge for each of the four classifications above, whatever kind they gave.
  EXPECT_EQ(router.nudges.load(), 4);
}

}  // namespace
}  // namespace brelk::session
