// Two signed-in clients through the homeserver double: alice's whole session (sync, handlers, event
// pump) with the message side plugged in.

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "core/chat/message_commands.h"
#include "core/chat/message_hooks.h"
#include "core/chat/read_marks.h"
#include "core/chat/store_rooms.h"
#include "core/chat/test_support.h"
#include "core/session/no_room_upkeep.h"
#include "core/session/start_session.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::chat {
namespace {

using matrix::json;
using namespace std::chrono_literals;

// Gives each test a room that bob created and alice joined, with alice's app state wired to real
// session code and a recording host. The session is not started in SetUp, so a test can first
// prepare what a session finds at its start. Bob is a bare client whose view of the room comes
// from the server.
class SessionMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    alice_ = accounts_.signed_in("alice", {.timeout = 2s, .retries = 0});
    bob_ = accounts_.signed_in("bob");
    // The room exists and alice has joined before her session starts, so its first sync already
    // has the room.
    room_ = *accounts_.run(bob_->create_room(json{{"name", "Plans"}, {"invite", {"@alice:localhost"}}}));
    ASSERT_TRUE(accounts_.run(alice_->join(room_)));

    // The room store is the session's real one, while the neighbours are faked; messages, counts
    // and read marks therefore come from actual syncs.
    env_ = std::make_shared<Env>(brelk_, accounts_.pool().get_executor(), clock_,
                                 state::testing::shared_host(host_), std::make_shared<SessionStoreRooms>(),
                                 std::make_shared<testing::FakeNeighbours>());
  }

  // Needs the clients and `env_` from SetUp. The message side is plugged in as SessionMessages
  // over the same `env_` the tests pass to the commands, so both work on one state.
  void start() {
    session::SessionDeps deps{state::testing::shared_host(host_),
                              std::make_shared<SessionMessages>(env_),
                              accounts_.pool().get_executor(),
                              clock_,
                              session::SupervisorOptions{.request_timeout = 100ms},
                              std::make_shared<session::testing::NoRoomUpkeep>()};
    auto started = accounts_.run(session::start_session(brelk_, alice_, deps));
    ASSERT_TRUE(started) << started.error();
  }

  void TearDown() override {
    // The task handle is copied out in the same locked step as the sign-out, so it can still be
    // joined afterwards. It is null when the test never started a session.
    auto tasks = with_state([](state::AppState& s) {
      auto running = s.session_tasks;
      state::sign_out_state(s);
      return running;
    });
    if (tasks) {
      // Joined after the lock is released, since a task waiting for the state could not finish
      // otherwise. The directory is removed last, when no session task can still write to it.
      accounts_.run(tasks->join_all());
    }
    std::filesystem::remove_all(root_);
  }

  template <class F>
  auto with_state(F read) -> std::invoke_result_t<F, state::AppState&> {
    // The coroutine takes its inputs as parameters, which are kept in the coroutine frame; lambda
    // captures would live in the closure object instead. The lock is held while `act` runs and
    // dropped when the coroutine ends.
    return accounts_.run(
        [](state::Brelk brelk, F act) -> rt::Task<std::invoke_result_t<F, state::AppState&>> {
          auto locked = co_await brelk->lock();
          co_return act(*locked);
        }(brelk_, std::move(read)));
  }

  template <class F>
  bool eventually(F ready) {
    // Up to 1000 tries with 10 ms between them, about 10 s of real time, as the sleep does not use
    // `clock_`. Each try takes the lock anew, so the session can move on in between.
    for (int i = 0; i < 1000; ++i) {
      if (with_state(ready)) {
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Goes straight from bob's client to the server, so alice's session learns of the message
  // through its sync.
  std::string bob_says(json content) {
    auto id = accounts_.run(bob_->send_event(room_, "m.room.message", std::move(content)));
    EXPECT_TRUE(id) << id.error().chain_text();
    return *id;
  }

  // Reads one page of up to 50 events backwards from the server, so a message delivered twice is
  // counted twice. Events without a body, such as state events, count as an empty text.
  int bodies_seen_by_bob(const std::string& body) {
    auto page = accounts_.run(bob_->messages(room_, std::nullopt, "b", 50));
    int count = 0;
    for (const auto& event : (*page)["chunk"]) {
      count += event["content"].value("body", "") == body ? 1 : 0;
    }
    return count;
  }

  // The process id keeps test processes running side by side out of each other's files.
  std::filesystem::path root_ =
      std::filesystem::path(::testing::TempDir()) / ("brelk-session-messages-" + std::to_string(::getpid()));
  // Only the config directory is answered and every other variable reads as unset, so saved files
  // land under `root_` and the developer's environment has no influence. It reads `root_`, which
  // must stay declared above it.
  env::ScopedSource env_source_{[this](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_CONFIG_HOME") {
      return root_.string();
    }
    return std::nullopt;
  }};
  // Members are built in this order and destroyed in reverse: the accounts need the server, and
  // the host needs the recording app and the counter.
  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  rt::VirtualClock clock_{std::chrono::system_clock::now()};
  testing::RecordingApp app_;
  std::shared_ptr<testing::UpdateCounter> updates_ = std::make_shared<testing::UpdateCounter>();
  std::shared_ptr<testing::TestHost> host_ = std::make_shared<testing::TestHost>(app_, updates_);
  state::Brelk brelk_ = state::make_brelk();
  EnvPtr env_;
  std::shared_ptr<matrix::Client> alice_;
  std::shared_ptr<matrix::Client> bob_;
  std::string room_;
};

// A session already in service.
class StartedSessionTest : public SessionMessagesTest {
 protected:
  // The base SetUp must come first, as start() uses the clients and `env_` it creates.
  void SetUp() override {
    SessionMessagesTest::SetUp();
    start();
  }
};

TEST_F(StartedSessionTest, IncomingMessagesAreCountedAndNotifiedAndReadingClearsThem) {
  bob_says(json{{"msgtype", "m.text"}, {"body", "are you there?"}});
  bob_says(json{
      {"msgtype", "m.text"}, {"body", "alice, look"}, {"m.mentions", {{"user_ids", {"@alice:localhost"}}}}});
  // Waits for both messages, because bob's sends return before alice's sync has brought them in.
  // Indexing creates an empty entry when the room has none yet, so the count simply starts from 0.
  ASSERT_TRUE(eventually([&](state::AppState& s) { return s.unread[room_].count == 2; }));
  // Two unread but one mention: only the second message lists alice in its m.mentions.
  EXPECT_EQ(with_state([&](state::AppState& s) { return s.unread[room_].mentions; }), 1u);
  EXPECT_TRUE(with_state([&](state::AppState& s) { return s.messages[room_].back().ping; }));
  auto shown = app_.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].title, "bob · #Plans");  // the stub profile names a user by the local part
  EXPECT_EQ(shown[1].body, "alice, look");
  EXPECT_EQ(shown[1].extra["room"], room_);

  accounts_.run(mark_room_read(env_, room_, std::nullopt, std::nullopt));
  EXPECT_TRUE(with_state([&](state::AppState& s) { return !s.unread.contains(room_); }));
  // The local count is gone at once, but the receipt may reach the server later, so the server's
  // own record is polled.
  ASSERT_TRUE(testing::eventually([&] {
    return server_.with_world([&](homeserver::World& world) {
      const auto* room = world.room(room_);
      return room && room->receipts.contains("m.read") &&
             room->receipts.at("m.read").contains("@alice:localhost");
    });
  }));
}

TEST_F(StartedSessionTest, OwnMessagesGoOutOnceAndTheirEchoIsNeitherCountedNorNotified) {
  auto id = accounts_.run(send_message(env_, {room_, "hello bob", std::nullopt, std::nullopt, std::nullopt}));
  ASSERT_TRUE(id);
  // Both conditions matter: an empty outbox shows the send has finished, and a single message
  // shows that the echo did not add a second copy.
  ASSERT_TRUE(
      eventually([&](state::AppState& s) { return s.outbox.empty() && s.messages[room_].size() == 1; }));
  EXPECT_EQ(bodies_seen_by_bob("hello bob"), 1);
  EXPECT_TRUE(with_state([](state::AppState& s) { return s.unread.empty(); }));
  EXPECT_TRUE(app_.shown().empty());
}

TEST_F(StartedSessionTest, AMessageQueuedWhileDownIsDeliveredOnceWhenTheConnectionReturns) {
  // The status is set by hand while the server stays reachable, so a message held back is due to
  // the status and not to a failed request.
  with_state([](state::AppState& s) {
    s.sync_status = records::SyncStatus{"server_down"};
    return 0;
  });
  auto id = accounts_.run(
      send_message(env_, {room_, "after the outage", std::nullopt, std::nullopt, std::nullopt}));
  ASSERT_TRUE(id);
  // An id is returned even though nothing was sent; the message waits in the outbox as queued, and
  // bob sees none of it.
  EXPECT_EQ(with_state([](state::AppState& s) { return s.outbox.at(0).status; }),
            state::OutboxStatus::queued);
  EXPECT_EQ(bodies_seen_by_bob("after the outage"), 0);

  // The supervisor reports the connection back, through the session's own event channel.
  ASSERT_TRUE(with_state([](state::AppState& s) {
    return s.client_events && s.client_events->send(state::ConnectionEvent{records::SyncStatus{"online"}});
  }));
  // The "online" event alone sets off the delivery; the test makes no further send call.
  ASSERT_TRUE(eventually([&](state::AppState& s) { return s.outbox.empty(); }));
  EXPECT_EQ(bodies_seen_by_bob("after the outage"), 1);
}

TEST_F(SessionMessagesTest, AfterARestartTheSavedOutboxGoesOutOnceWithoutDuplicates) {
  // The last run ended with one message on its way (the server had it already) and one queued.
  state::AppState last_run;
  // A separate state plays the earlier run, so what the new session knows of these messages comes
  // from the saved outbox and not from `brelk_`.
  last_run.client = alice_;
  for (const auto& [id, text, status] :
       {std::tuple{state::new_local_id(), "landed before the exit", state::OutboxStatus::sending},
        std::tuple{state::new_local_id(), "queued at the exit", state::OutboxStatus::queued}}) {
    auto& item = last_run.outbox.emplace_back();
    item.id = id;
    item.room = room_;
    item.text = text;
    item.status = status;
  }
  // Sent under the saved item's own id, so the server already knows that id when the restarted
  // session repeats the item marked as sending.
  ASSERT_TRUE(accounts_.run(alice_->send_event(
      room_, "m.room.message", json{{"msgtype", "m.text"}, {"body", "landed before the exit"}},
      last_run.outbox[0].id)));
  state::save_outbox(last_run);
  // Must follow save_outbox, which is why this test uses the fixture that does not start the
  // session by itself.
  start();
  ASSERT_TRUE(eventually([&](state::AppState& s) { return s.outbox.empty(); }));
  // An empty outbox alone would not reveal a repeat, so bob's page is counted: one copy of the
  // message that had landed and one of the queued one.
  EXPECT_EQ(bodies_seen_by_bob("landed before the exit"), 1);
  EXPECT_EQ(bodies_seen_by_bob("queued at the exit"), 1);
}

}  // namespace
}  // namespace brelk::chat
