/*
 * Tests the state reads and writes against a homeserver with injected faults. The retry table
 * makes the server refuse writes, runs them on a stepped clock, and compares the waits that clock
 * recorded, the retry lines logged and the final error with what each row expects. Successful
 * writes are read back through fetch_state_json, so both directions are covered together. The log
 * sink is one object for the whole process, and its text only grows, so tests compare counts taken
 * before and after.
 */
#include "core/rooms/server_state.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>

#include "base/log/filter.h"
#include "base/log/subscriber.h"
#include "core/rooms/test_step_clock.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::rooms {
namespace {

using namespace std::chrono_literals;
using homeserver::Fault;
using nlohmann::json;
using std::chrono::milliseconds;

using testing::StepClock;
constexpr auto kSystemStart = StepClock::kSystemStart;

// The lines this area logs, from the first use on.
class RoomsLog final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  static RoomsLog& get() {
    // The static's initialiser runs once, so the global subscriber is installed a single time
    // however many tests call this. Lines logged before the first call are not captured, which is
    // why the count before a write also has to come first.
    static std::shared_ptr<RoomsLog> sink = [] {
      auto created = std::make_shared<RoomsLog>();
      EXPECT_TRUE(log::install_global(
          std::make_unique<log::Subscriber>(log::Filter::parse("off,brelk_core::rooms=info", {}), created)));
      return created;
    }();
    return *sink;
  }
  std::size_t count(std::string_view needle) {
    // The same mutex the base sink holds while it hands over a message, so the text cannot change
    // during the search.
    std::lock_guard lock(mutex_);
    std::size_t found = 0;
    for (auto at = text_.find(needle); at != std::string::npos; at = text_.find(needle, at + 1)) {
      ++found;
    }
    return found;
  }

 protected:
  // Called by the base sink with its mutex already held; locking it again here would deadlock. The
  // payload is the bare message without a formatting pattern, and the newline keeps a match from
  // spanning two messages.
  void sink_it_(const spdlog::details::log_msg& message) override {
    text_.append(message.payload.data(), message.payload.size()).append("\n");
  }
  void flush_() override {}

 private:
  std::string text_;
};

class ServerStateTest : public ::testing::Test {
 protected:
  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  std::shared_ptr<matrix::Client> owner_ = accounts_.signed_in("owner");
  // Falls back to "" when creation fails; later calls then fail the room id check and the tests
  // report it.
  std::string room_ = accounts_.run(owner_->create_room(json::object())).value_or("");
};

struct RetryCase {
  std::string name;
  Fault fault;
  rt::Clock::Duration per_request;
  std::vector<milliseconds> waits;
  std::string error;  // after "<type> в <room>: "; empty: success
};

class PutStateRetrying : public ServerStateTest, public ::testing::WithParamInterface<RetryCase> {};

// Builds a 429 fault that hits writes of the probe event type alone, so creating the room is not
// affected. The hint can be a number of milliseconds, a point in time, or absent; `times` is how
// many requests are refused.
Fault limited(std::optional<std::int64_t> retry_after_ms, int times = 1,
              std::optional<std::chrono::system_clock::time_point> retry_at = std::nullopt) {
  return {.kind = Fault::Kind::rate_limit,
          .path_contains = "/state/org.zorv.brelk.probe",
          .retry_after_ms = retry_after_ms,
          .retry_at = retry_at,
          .times = times};
}

TEST_P(PutStateRetrying, WaitsWhatTheServerAsksWithinBounds) {
  const RetryCase& c = GetParam();
  server_.add_fault(c.fault);
  StepClock clock(c.per_request);
  const std::size_t logged_before = RoomsLog::get().count("org.zorv.brelk.probe: 429, повтор через ");
  auto written =
      accounts_.run(put_state_retrying(*owner_, clock, room_, "org.zorv.brelk.probe", "", json{{"n", 1}}));
  EXPECT_EQ(clock.waits(), c.waits);
  // One log line per wait: the refusal that ends the attempts is returned, not logged as a retry.
  EXPECT_EQ(RoomsLog::get().count("org.zorv.brelk.probe: 429, повтор через ") - logged_before,
            c.waits.size());
  if (c.error.empty()) {
    ASSERT_TRUE(written) << written.error().chain_text();
    auto stored = accounts_.run(fetch_state_json(*owner_, room_, "org.zorv.brelk.probe", ""));
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(content_of_answer(**stored), (json{{"n", 1}}));
  } else {
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().chain_text(), "org.zorv.brelk.probe в " + room_ + ": " + c.error);
  }
}

const std::string kLimited = "[429 / M_LIMIT_EXCEEDED] Too Many Requests";

// The rows sit on the edges of the clamp and of the two stop rules. 100 ms is raised to 500, 60 s
// is cut to 15 s, and a moment already past counts as 0 and so becomes 500, not the 2000 of a
// missing hint. Thirteen refusals use up the 12 retries, with waits of exactly 180 s in total.
// When requests take 1 s too, eleven rounds of 16 s make 176 s, and a twelfth 15 s wait would
// cross 180 s, so there are 11 waits. A 403 is returned without a wait.
INSTANTIATE_TEST_SUITE_P(
    Table, PutStateRetrying,
    ::testing::Values(
        RetryCase{"ShortWaitIsRaised", limited(100), {}, {500ms}, ""},
        RetryCase{"LongWaitIsCapped", limited(60'000), {}, {15'000ms}, ""},
        RetryCase{"NoNamedWait", limited(std::nullopt), {}, {2'000ms}, ""},
        RetryCase{"PointInTime", limited(std::nullopt, 1, kSystemStart + 7s), {}, {7'000ms}, ""},
        RetryCase{"PointInTimePassed", limited(std::nullopt, 1, kSystemStart - 60s), {}, {500ms}, ""},
        RetryCase{"TwoLimitsThenSuccess", limited(1'200, 2), {}, {1'200ms, 1'200ms}, ""},
        RetryCase{
            "ThirteenLimits", limited(15'000, 13), {}, std::vector<milliseconds>(12, 15'000ms), kLimited},
        RetryCase{"NeverPastTheBound", limited(15'000, 13), 1s, std::vector<milliseconds>(11, 15'000ms),
                  kLimited},
        RetryCase{"Forbidden",
                  {.kind = Fault::Kind::status,
                   .path_contains = "/state/",
                   .status = 403,
                   .errcode = "M_FORBIDDEN"},
                  {},
                  {},
                  "[403 / M_FORBIDDEN] Injected failure"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(ServerStateTest, RetryAfterFromErrorReadsBothForms) {
  const auto now = kSystemStart;
  // The hint sits on the inner error and the context wraps it, so the cause chain has to be
  // searched to find 1500.
  EXPECT_EQ(
      retry_after_from_error(Error("x").with_retry_after(std::chrono::nanoseconds(1500ms)).context("y"), now),
      1500u);
  EXPECT_EQ(retry_after_from_error(Error("x").with_retry_after(now + 3s), now), 3000u);
  EXPECT_EQ(retry_after_from_error(Error("x").with_retry_after(now - 3s), now), 0u);
  EXPECT_EQ(retry_after_from_error(Error("x"), now), std::nullopt);
}

TEST_F(ServerStateTest, StateKeysAndTypesStayInsideTheirPathSegment) {
  StepClock clock;
  // Put into a path unescaped, these keys would climb out of the segment, split it, or start a
  // query. Reading each one back under the same key shows that it reached the server as one piece.
  for (const std::string key : {"..", ".", "a/../../x", "?q=1#f"}) {
    ASSERT_TRUE(
        accounts_.run(put_state_retrying(*owner_, clock, room_, "org.zorv.brelk.probe", key, {{"k", key}})))
        << key;
    auto stored = accounts_.run(fetch_state_json(*owner_, room_, "org.zorv.brelk.probe", key));
    ASSERT_TRUE(stored && *stored) << key;
    EXPECT_EQ(content_of_answer(**stored), (json{{"k", key}})) << key;
  }
  // The create event lies next to the probe events in the same path; its content must still be its
  // own.
  auto unchanged = accounts_.run(fetch_state_json(*owner_, room_, "m.room.create", ""));
  ASSERT_TRUE(unchanged && *unchanged);
  EXPECT_TRUE(content_of_answer(**unchanged).contains("room_version"));
}

TEST_F(ServerStateTest, RoomIdsAreCheckedBeforeAnyRequest) {
  StepClock clock;
  // The log length is taken after the fixture's own requests, so the equality at the end proves
  // that none of the three refused calls reached the server.
  const std::size_t requests = server_.request_log().size();
  auto written = accounts_.run(put_state_retrying(*owner_, clock, "../../account", "t", "", json::object()));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().chain_text(), "t в ../../account: leading sigil is incorrect or missing");
  EXPECT_FALSE(accounts_.run(fetch_state_json(*owner_, "..", "t", "")));
  EXPECT_FALSE(accounts_.run(fetch_space_children(*owner_, "")));
  EXPECT_EQ(server_.request_log().size(), requests);
}

TEST_F(ServerStateTest, FetchStateAbsentIsNoneForbiddenIsAnError) {
  auto absent = accounts_.run(fetch_state_json(*owner_, room_, "org.zorv.brelk.nothing", ""));
  ASSERT_TRUE(absent);
  // A missing event is a success holding nothing, which lets callers tell it from a refusal.
  EXPECT_EQ(*absent, std::nullopt);
  server_.add_fault(
      {.kind = Fault::Kind::status, .path_contains = "/state/", .status = 403, .errcode = "M_FORBIDDEN"});
  EXPECT_FALSE(accounts_.run(fetch_state_json(*owner_, room_, "m.room.create", "")));
}

TEST_F(ServerStateTest, SpaceChildrenWithAViaInTheServersOrder) {
  StepClock clock;
  ASSERT_TRUE(
      accounts_.run(put_state_retrying(*owner_, clock, room_, "m.space.child", "!b:x", {{"via", {"x"}}})));
  ASSERT_TRUE(accounts_.run(
      put_state_retrying(*owner_, clock, room_, "m.space.child", "!gone:x", {{"via", json::array()}})));
  ASSERT_TRUE(
      accounts_.run(put_state_retrying(*owner_, clock, room_, "m.space.child", "!a:x", {{"via", {"x"}}})));
  auto children = accounts_.run(fetch_space_children(*owner_, room_));
  ASSERT_TRUE(children);
  // Sorted before comparing, so this checks which children are listed and not their order; the one
  // with the empty `via` must be gone.
  std::ranges::sort(*children);
  EXPECT_EQ(*children, (std::vector<std::string>{"!a:x", "!b:x"}));
  // The path has no trailing slash because the request for the full state ends in "/state";
  // "/state/" would match requests for single events.
  server_.add_fault(
      {.kind = Fault::Kind::status, .path_contains = "/state", .status = 403, .errcode = "M_FORBIDDEN"});
  auto failed = accounts_.run(fetch_space_children(*owner_, room_));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().chain_text().starts_with("server state: ")) << failed.error().chain_text();
}

}  // namespace
}  // namespace brelk::rooms
