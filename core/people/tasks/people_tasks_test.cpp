#include "core/people/tasks/people_tasks.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/runtime/test_support.h"
#include "core/state/test_session_host.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::people {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The shell and publisher of the tasks: notices and refresh requests are counted.
class Outside final : public state::testing::QuietNeighbours {
 public:
  void emit(std::string_view event, const json& payload) override {
    if (event == "brelk://notice") {
      notices.push_back(payload);
    }
  }
  void request() override { ++refreshes; }
  std::vector<json> notices;
  int refreshes = 0;
};

class CountedRing final : public RingTones {
 public:
  void play_ring(bool incoming) override { ++(incoming ? incoming_plays : outgoing_plays); }
  void stop_ring() override { ++stops; }
  int incoming_plays = 0;
  int outgoing_plays = 0;
  int stops = 0;
};

class FixedPresence final : public OwnPresence {
 public:
  rt::Task<Result<std::string>> own_presence(std::shared_ptr<matrix::Client>) override { co_return answer; }
  std::string answer = "online";
};

class PeopleTasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = accounts_.signed_in("alice");
    sign_in();
  }
  void sign_in() { (*brelk_->try_lock())->client = client_; }
  void sign_out() { (*brelk_->try_lock())->client.reset(); }
  void advance(rt::Clock::Duration by) { rt::testing::advance_and_run(clock_, io_, by); }
  std::uint64_t now_ms() const { return state::now_ms(clock_.system_now()); }
  void ring(CallRecord call) {
    people_.update([&](PeopleState& s) { s.call = std::move(call); });
  }

  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  boost::asio::io_context io_;
  rt::VirtualClock clock_;
  state::Brelk brelk_ = state::make_brelk();
  std::shared_ptr<matrix::Client> client_;
  PeopleShared people_;
  Outside outside_;
  CountedRing ring_;
  FixedPresence presence_;
  PeopleTaskDeps deps_{people_, outside_, outside_, ring_, presence_, clock_};
  PeopleTasks tasks_{deps_};
};

TEST_F(PeopleTasksTest, ASignOutAndQuickSignInLeavesOneSetOfTasks) {
  auto first = std::make_shared<state::SessionTasks>(io_.get_executor());
  tasks_.start_people_tasks(brelk_, client_, first);
  rt::testing::run_ready(io_);
  EXPECT_EQ(first->running(), 4U);

  // Signed out and in again within one ring cycle: the first session's tasks end with it.
  first->end();
  auto second = std::make_shared<state::SessionTasks>(io_.get_executor());
  tasks_.start_people_tasks(brelk_, client_, second);
  rt::testing::run_ready(io_);
  EXPECT_EQ(first->running(), 0U);
  EXPECT_EQ(second->running(), 4U);

  ring({.room = "!dm:x", .peer = "@bob:x", .call_id = "c1", .since = now_ms(), .incoming = true});
  advance(200ms);
  advance(5200ms);
  EXPECT_EQ(ring_.incoming_plays, 3) << "one ring at 0, 2.6 and 5.2 s: no second set rings beside it";
  second->end();
}

TEST_F(PeopleTasksTest, AStartForgetsWhatTheLastSessionLeftInThePeopleState) {
  people_.update([](PeopleState& s) {
    s.call = CallRecord{.room = "!dm:x", .peer = "@bob:x", .call_id = "old"};
    s.server_muted_room = "!v:x";
    s.presence_known = true;
    s.handled_calls.insert("old");
  });
  auto session = std::make_shared<state::SessionTasks>(io_.get_executor());
  tasks_.start_people_tasks(brelk_, client_, session);
  const PeopleState now = people_.copy();
  EXPECT_FALSE(now.call);
  EXPECT_FALSE(now.server_muted_room);
  EXPECT_FALSE(now.presence_known);
  EXPECT_TRUE(now.handled_calls.empty());
  session->end();
}

TEST_F(PeopleTasksTest, TheRingAndTheCallWatchEndWithoutAClient) {
  auto session = std::make_shared<state::SessionTasks>(io_.get_executor());
  tasks_.start_people_tasks(brelk_, client_, session);
  rt::testing::run_ready(io_);
  ring({.room = "!dm:x", .peer = "@bob:x", .call_id = "c1", .since = now_ms(), .incoming = true});
  advance(200ms);
  sign_out();
  advance(1s);
  advance(3s);  // the presence probe's single pass
  EXPECT_EQ(session->running(), 1U) << "only the event task is left, until its handlers go";
  EXPECT_GE(ring_.stops, 1);
  session->end();
}

TEST_F(PeopleTasksTest, AnUnansweredCallEndsAfter45SecondsAndAnOutgoingOneSaysSo) {
  struct Case {
    bool incoming;
    std::size_t notices;
  };
  for (const Case c : {Case{true, 0}, Case{false, 1}}) {
    outside_.notices.clear();
    auto session = std::make_shared<state::SessionTasks>(io_.get_executor());
    tasks_.start_people_tasks(brelk_, client_, session);
    ring({.room = "!dm:x",
          .peer = "@bob:localhost",
          .call_id = "c",
          .since = now_ms(),
          .incoming = c.incoming});
    advance(45s);
    EXPECT_TRUE(people_.copy().call) << "still ringing at 45 s";
    advance(1s);
    EXPECT_FALSE(people_.copy().call);
    ASSERT_EQ(outside_.notices.size(), c.notices);
    if (c.notices > 0) {
      EXPECT_EQ(outside_.notices[0],
                (json{{"code", "call_no_answer"}, {"args", {{"room", "!dm:x"}, {"name", "bob"}}}}));
    }
    session->end();
  }
}

TEST_F(PeopleTasksTest, ThePresenceProbeTrustsAnyPresenceButOffline) {
  for (const auto& [answer, known] :
       std::vector<std::pair<std::string, bool>>{{"offline", false}, {"unavailable", true}}) {
    presence_.answer = answer;
    auto session = std::make_shared<state::SessionTasks>(io_.get_executor());
    tasks_.start_people_tasks(brelk_, client_, session);
    advance(2999ms);
    EXPECT_FALSE(people_.copy().presence_known);
    advance(1ms);
    EXPECT_EQ(people_.copy().presence_known, known) << answer;
    session->end();
  }
}

TEST_F(PeopleTasksTest, EventsSetPresenceRingOnceAndRefreshDirectChatsAtMostEvery3Seconds) {
  auto session = std::make_shared<state::SessionTasks>(io_.get_executor());
  auto [sender, receiver] = rt::unbounded<session::PeopleEvent>();
  session->spawn(run_people_events(deps_, brelk_, std::move(receiver), session), "events");
  people_.update([](PeopleState& s) { s.handled_calls.insert("answered"); });

  sender.send(
      session::CallEvent{.room = "!dm:x", .sender = "@bob:x", .action = "ring", .call_id = "answered"});
  rt::testing::run_ready(io_);
  EXPECT_FALSE(people_.copy().call) << "a ring of a call the user already answered does nothing";
  sender.send(session::CallEvent{
      .room = "!dm:x", .sender = "@bob:x", .action = "ring", .call_id = "new", .ts = 5, .video = true});
  rt::testing::run_ready(io_);
  EXPECT_EQ(
      people_.copy().call,
      (CallRecord{
          .room = "!dm:x", .peer = "@bob:x", .call_id = "new", .since = 5, .incoming = true, .video = true}));
  sender.send(session::CallEvent{.room = "!dm:x", .sender = "@bob:x", .action = "hangup", .call_id = "new"});
  rt::testing::run_ready(io_);
  EXPECT_FALSE(people_.copy().call);

  sender.send(session::PresenceChanged{"@bob:x", "online", std::nullopt, std::nullopt, false});
  rt::testing::run_ready(io_);
  EXPECT_TRUE(people_.copy().presence_known);

  const int before = outside_.refreshes;
  sender.send(session::RoomChanged{"!a:x"});
  sender.send(session::RoomChanged{"!b:x"});
  advance(800ms);
  EXPECT_EQ(outside_.refreshes - before, 3) << "one per event and one delayed refresh";
  advance(2300ms);
  sender.send(session::RoomChanged{"!c:x"});
  advance(800ms);
  EXPECT_EQ(outside_.refreshes - before, 5);
  session->end();
}

}  // namespace
}  // namespace brelk::people
