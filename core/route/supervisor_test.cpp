#include "core/route/supervisor.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/fs/atomic_file.h"
#include "base/log/test_temp_dir.h"
#include "base/runtime/test_support.h"
#include "core/route/test_log_lines.h"

namespace brelk::route {
namespace {

using namespace std::chrono_literals;
using rt::testing::advance_and_run;
using rt::testing::run_ready;

constexpr const char* kGoodList = R"({"entries":["entry.example.org:443"]})";
const std::vector<Entry> kGoodEntries = {{"entry.example.org", 443}};

class FakeCheck final : public PathCheck {
 public:
  rt::Task<Result<void>> probe(WatchedHost host) override {
    probed.push_back(std::move(host.authority));
    co_return probe_answer;
  }
  rt::Task<Result<std::string>> entry_list(WatchedHost) override { co_return list_answer; }

  Result<void> probe_answer{};
  Result<std::string> list_answer = fail("/_zorv/entries.json: HTTP 404");
  std::vector<std::string> probed;
};

class SupervisorTest : public ::testing::Test {
 protected:
  void start() {
    task_ = rt::spawn(io_.get_executor(),
                      run_route_supervisor(status_, check_, EntryCache(folder_.path()), clock_, {}),
                      "supervisor");
    run_ready(io_);
  }
  void TearDown() override {
    task_.abort();
    run_ready(io_);
  }
  rt::Clock::Duration next_wait() const { return *clock_.next_deadline() - clock_.now(); }
  std::filesystem::path kept() const { return folder_.path() / "entries.json"; }

  testing::LogLines log_;
  log::testing_support::TempDir folder_;
  boost::asio::io_context io_;
  rt::VirtualClock clock_;
  std::shared_ptr<RouteStatus> status_ = std::make_shared<RouteStatus>();
  std::shared_ptr<FakeCheck> check_ = std::make_shared<FakeCheck>();
  rt::TaskHandle task_;
};

TEST_F(SupervisorTest, WaitsSixHoursUntilAPathIsWatchedThenProbesEvery180SecondsOrWhenNudged) {
  start();
  EXPECT_TRUE(check_->probed.empty());
  EXPECT_EQ(next_wait(), 6h);

  status_->watch({"hs.example.org:443"});
  run_ready(io_);
  EXPECT_EQ(check_->probed, std::vector<std::string>{"hs.example.org:443"});
  EXPECT_EQ(next_wait(), 180s);

  advance_and_run(clock_, io_, 179s);
  EXPECT_EQ(check_->probed.size(), 1u);
  advance_and_run(clock_, io_, 1s);
  EXPECT_EQ(check_->probed.size(), 2u);

  status_->nudge();
  run_ready(io_);
  EXPECT_EQ(check_->probed.size(), 3u);
  EXPECT_FALSE(status_->detour());
}

TEST_F(SupervisorTest, ABlockedPathWithAnEntryListDetoursAndAnOpenOneEndsTheDetour) {
  check_->probe_answer = fail("/_zorv/probe: end of stream");
  check_->list_answer = kGoodList;
  start();
  status_->watch({"hs.example.org:443"});
  run_ready(io_);
  EXPECT_TRUE(status_->detour());
  EXPECT_EQ(status_->entries(), kGoodEntries);
  EXPECT_TRUE(parse_entry_list(*fs::read_file(kept())).has_value());
  EXPECT_TRUE(
      log_.has("route: the direct path to hs.example.org:443 is blocked (/_zorv/probe: end of stream), "
               "going through entry servers"));

  check_->probe_answer = {};
  status_->nudge();
  run_ready(io_);
  EXPECT_FALSE(status_->detour());
}

TEST_F(SupervisorTest, AProbeThatNeverAnswersCountsAsBlockedAfterItsLimit) {
  class SilentCheck final : public PathCheck {
   public:
    explicit SilentCheck(rt::Clock& clock) : clock_(clock) {}
    rt::Task<Result<void>> probe(WatchedHost) override {
      co_await clock_.sleep_for(1h);
      co_return Result<void>();
    }
    rt::Task<Result<std::string>> entry_list(WatchedHost) override { co_return std::string(kGoodList); }
    rt::Clock& clock_;
  };
  auto status = status_;
  task_ = rt::spawn(io_.get_executor(),
                    run_route_supervisor(status, std::make_shared<SilentCheck>(clock_),
                                         EntryCache(folder_.path()), clock_, {.request_limit = 20s}),
                    "supervisor");
  status->watch({"hs.example.org:443"});
  advance_and_run(clock_, io_, 19s);
  EXPECT_FALSE(status->detour());
  advance_and_run(clock_, io_, 1s);
  EXPECT_TRUE(status->detour());
  EXPECT_TRUE(log_.has("(the probe timed out)"));
}

TEST_F(SupervisorTest, AHostileOrGarbageListIsRefusedWithALogLineAndNeverKept) {
  const std::pair<const char*, const char*> lists[] = {
      {R"({"entries":["entry.example.org","192.168.1.10:443"]})", "\"192.168.1.10\" is not a public address"},
      {"<html>", "not JSON"},
  };
  check_->probe_answer = fail("refused");
  start();
  for (const auto& [body, reason] : lists) {
    check_->list_answer = std::string(body);
    status_->watch({"hs.example.org:443"});
    status_->nudge();
    run_ready(io_);
    EXPECT_TRUE(log_.has(std::string("route: entry list from hs.example.org:443 refused: ") + reason))
        << body;
    EXPECT_FALSE(status_->detour());
    EXPECT_TRUE(status_->entries().empty());
    EXPECT_FALSE(std::filesystem::exists(kept()));
  }
  EXPECT_TRUE(log_.has("and no entry server is known"));
}

TEST_F(SupervisorTest, TheKeptListServesWhenTheHomeserverCannotBeReached) {
  ASSERT_TRUE(fs::write_file_atomic(kept(), std::string_view(kGoodList)));
  check_->probe_answer = fail("hs.example.org: Connection refused");
  check_->list_answer = fail("hs.example.org: Connection refused");
  start();
  EXPECT_EQ(status_->entries(), kGoodEntries);
  status_->watch({"hs.example.org:443"});
  run_ready(io_);
  EXPECT_TRUE(status_->detour());
}

TEST_F(SupervisorTest, AHostileKeptListIsRefused) {
  ASSERT_TRUE(fs::write_file_atomic(kept(), std::string_view(R"({"entries":["localhost:443"]})")));
  start();
  EXPECT_TRUE(status_->entries().empty());
  EXPECT_TRUE(log_.has("route: kept entry list refused: \"localhost\" names this machine"));
}

}  // namespace
}  // namespace brelk::route
