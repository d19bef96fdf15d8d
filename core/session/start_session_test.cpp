/*
 * Drives start_session against a test homeserver with two accounts: alice, whose session is
 * started, and bob, who acts from another client. Recording doubles for the host and the messages
 * collect what the session hands them. State is read through with_state, and polled with
 * eventually where a later sync round has to bring the change. TearDown signs out after each test,
 * so the session's tasks end before the fixture's members are destroyed.
 */
#include "core/session/start_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "base/env/env.h"
#include "core/session/no_room_upkeep.h"
#include "core/session/test_hooks.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::session {
namespace {

using homeserver::Fault;
using matrix::json;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Lets a test choose the status file and see which presence was set. While status_file is unset,
// read_status falls back to "online".
class StatusFileHost final : public testing::RecordingHost {
 public:
  std::optional<std::filesystem::path> status_file_path() override { return status_file; }
  rt::Task<Result<void>> set_presence_status(std::shared_ptr<matrix::Client>, std::string status) override {
    std::lock_guard lock(mutex);
    // Kept in call order, so a test can check the number of calls as well as the value.
    presence_set.push_back(status);
    co_return Result<void>();
  }
  std::optional<std::filesystem::path> status_file;
  std::vector<std::string> presence_set;
};

class StartSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without retries a single injected fault is enough to fail the first sync; a retry would use
    // up the fault and then succeed.
    alice_ = accounts_.signed_in("alice", {.timeout = 2s, .retries = 0});
    bob_ = accounts_.signed_in("bob");
  }
  void TearDown() override { sign_out(); }

  // Builds the dependencies anew from the fixture's members and blocks until the start has
  // finished. The supervisor's 100 ms request timeout keeps its long-polls short.
  std::expected<records::SessionStart, std::string> start() {
    SessionDeps deps{state::testing::shared_host(host_),
                     messages_,
                     accounts_.pool().get_executor(),
                     clock_,
                     SupervisorOptions{.request_timeout = 100ms},
                     std::make_shared<testing::NoRoomUpkeep>()};
    return accounts_.run(start_session(brelk_, alice_, deps));
  }

  // Blocks until the callable has run on the state and passes its result out, so a test can copy a
  // value and compare it later.
  template <class F>
  auto with_state(F read) {
    return accounts_.run(testing::read_state(brelk_, std::move(read)));
  }

  // Returns the tasks of the session it ended, for tests that look at them afterwards.
  std::shared_ptr<state::SessionTasks> sign_out() { return accounts_.run(testing::sign_out_session(brelk_)); }

  // Polls the state until `ready` holds (the supervisor's rounds run on real requests).
  template <class F>
  bool eventually(F ready) {
    return testing::poll_until([&] { return with_state(ready); });
  }

  // Bob creates the room and alice joins it. Tests call this before start, so the room is already
  // joined when the first sync runs and the stores are read.
  std::string shared_room() {
    auto room = accounts_.run(bob_->create_room(json{{"name", "Plans"}, {"invite", {"@alice:localhost"}}}));
    EXPECT_TRUE(room) << room.error().chain_text();
    EXPECT_TRUE(accounts_.run(alice_->join(*room)));
    return *room;
  }

  // Declared before accounts_, which is built on it; members are destroyed in reverse order, so
  // the accounts go first and the server last.
  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  rt::VirtualClock clock_;
  state::Brelk brelk_ = state::make_brelk();
  std::shared_ptr<StatusFileHost> host_ = std::make_shared<StatusFileHost>();
  std::shared_ptr<testing::RecordingMessages> messages_ = std::make_shared<testing::RecordingMessages>();
  std::shared_ptr<matrix::Client> alice_;
  std::shared_ptr<matrix::Client> bob_;
};

// Follows one message through its life: typing, arrival, reaction, edit and redaction. Each step
// waits for the state before the next is sent, as the later ones refer to the message's event id.
TEST_F(StartSessionTest, EventsFromAnotherClientReachTheHandlersAndTheState) {
  const std::string room = shared_room();
  auto started = start();
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(records::write_text(*started), R"({"userId":"@alice:localhost","recovery":"unknown"})");
  EXPECT_TRUE(
      with_state([](state::AppState& s) { return s.sync_status && s.sync_status->state == "online"; }));

  ASSERT_TRUE(accounts_.run(bob_->typing(room, true, 30s)));
  ASSERT_TRUE(eventually(
      [&](state::AppState& s) { return s.typing[room] == std::vector<std::string>{"@bob:localhost"}; }));

  // The body opens with a quoted reply line and a blank line; the text recorded below is only
  // "hello", so the quote must have been cut off.
  auto hello = accounts_.run(bob_->send_event(room, "m.room.message",
                                              json{{"msgtype", "m.text"},
                                                   {"body", "> <@x:l> earlier\n\nhello"},
                                                   {"m.mentions", {{"user_ids", {"@alice:localhost"}}}}}));
  ASSERT_TRUE(hello);
  ASSERT_TRUE(eventually([&](state::AppState&) { return !messages_->messages.empty(); }));
  with_state([&](state::AppState& s) {
    const auto& message = messages_->messages.front();
    EXPECT_EQ(message.text, "hello");
    EXPECT_EQ(message.sender, "@bob:localhost");
    EXPECT_THAT(message.mentions, ElementsAre("@alice:localhost"));
    EXPECT_FALSE(message.encrypted);
    // The sender stopped typing by sending.
    EXPECT_TRUE(s.typing[room].empty());
  });

  ASSERT_TRUE(accounts_.run(bob_->send_event(
      room, "m.reaction",
      json{{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", *hello}, {"key", "👍"}}}})));
  ASSERT_TRUE(accounts_.run(
      bob_->send_event(room, "m.room.message",
                       json{{"msgtype", "m.text"},
                            {"body", "* hello!"},
                            {"m.new_content", {{"msgtype", "m.text"}, {"body", "hello!"}}},
                            {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", *hello}}}})));
  // Both changes are awaited in one condition, so the test doesn't depend on which of them the
  // state shows first.
  ASSERT_TRUE(eventually([&](state::AppState& s) {
    return !s.room_reactions[room].empty() && s.messages[room].front().text == "hello!";
  }));
  EXPECT_EQ(messages_->messages.size(), 1u);  // an edit is no new message

  ASSERT_TRUE(accounts_.run(bob_->redact(room, *hello, std::nullopt)));
  // The redacted message keeps its place in the list and is only flagged, so front() still finds
  // it.
  ASSERT_TRUE(eventually([&](state::AppState& s) { return s.messages[room].front().deleted; }));
  EXPECT_GT(host_->requests.load(), 0);
}

TEST_F(StartSessionTest, SignOutEndsEverySessionTaskIncludingDecryptionRetries) {
  const std::string room = shared_room();
  ASSERT_TRUE(start());
  // A message that cannot be decrypted here starts its retry task.
  ASSERT_TRUE(accounts_.run(bob_->send_event(
      room, "m.room.encrypted",
      json{{"algorithm", "m.megolm.v1.aes-sha2"}, {"ciphertext", "AAAA"}, {"session_id", "s"}})));
  // Pump, rules, room activity, supervisor, decryption retry at least; the retry may start just after the
  // message shows.
  ASSERT_TRUE(eventually([&](state::AppState& s) {
    return s.messages[room].size() == 1 && s.session_tasks && s.session_tasks->running() >= 5;
  }));
  // The shared pointer is copied out before signing out, so the same object can still be asked for
  // its running count afterwards.
  auto tasks = with_state([](state::AppState& s) { return s.session_tasks; });
  ASSERT_TRUE(tasks);

  auto ended = sign_out();
  ASSERT_EQ(ended, tasks);
  EXPECT_EQ(tasks->running(), 0u);
  EXPECT_TRUE(tasks->ended());
  // Whatever the handlers still see goes nowhere.
  ASSERT_TRUE(accounts_.run(bob_->send_event(room, "m.room.encrypted", json{{"algorithm", "x"}})));
  (void)accounts_.run(alice_->sync_context()->sync_once(*alice_, {.timeout = 0ms}));
  EXPECT_EQ(tasks->running(), 0u);
  // An hour's jump makes a retry or back-off timer that outlived the session due, so it would show
  // in the state.
  clock_.advance(1h);
  EXPECT_EQ(with_state([&](state::AppState& s) { return s.messages.size(); }), 0u);
}

TEST_F(StartSessionTest, AFailingFirstSyncFailsTheStartAndStartsNothing) {
  // One 500 answer is enough because alice's client doesn't retry. The expected text shows the
  // context added by quick_sync in front of the server's answer.
  server_.add_fault({.kind = Fault::Kind::status, .path_contains = "/sync", .status = 500, .times = 1});
  auto started = start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "sync: [500 / M_UNKNOWN] Injected failure");
  // start_session writes these three fields only after the first sync has succeeded, so they show
  // that it stopped there.
  with_state([](state::AppState& s) {
    EXPECT_FALSE(s.client);
    EXPECT_FALSE(s.session_tasks);
    EXPECT_FALSE(s.sync_status);
  });
}

// Prepares each source that the start reads: tags, room and global account data, the status file
// and an unread count left in the state. One start then has to bring them all together.
TEST_F(StartSessionTest, LoadsRulesStatusFavouritesClearedMarksAndUnreadFromTheAccount) {
  const std::string room = shared_room();
  auto voice =
      accounts_.run(alice_->create_room(json{{"creation_content", {{"type", "org.zorv.brelk.voice"}}}}));
  ASSERT_TRUE(voice);
  ASSERT_TRUE(accounts_.run(alice_->set_tag(room, "m.favourite", 0.5)));
  ASSERT_TRUE(accounts_.run(alice_->set_account_data("m.marked_unread", json{{"unread", true}}, room)));
  ASSERT_TRUE(accounts_.run(alice_->set_account_data("org.zorv.brelk.cleared", json{{"ts", 1234}}, room)));
  // A negative mark is dropped, so cleared_at below holds one entry, for the other room.
  ASSERT_TRUE(accounts_.run(alice_->set_account_data("org.zorv.brelk.cleared", json{{"ts", -1}}, *voice)));
  ASSERT_TRUE(accounts_.run(
      alice_->set_account_data("org.zorv.brelk.notify", json{{"rooms", {{room, {{"level", "mentions"}}}}}})));
  std::string pattern = (std::filesystem::path(::testing::TempDir()) / "brelk-status-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in place, so the pattern has to be a
  // mutable string.
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  host_->status_file = folder / "status.txt";
  // The surrounding spaces and the line end check the trimming; untrimmed, the text would not
  // equal "invisible".
  std::ofstream(*host_->status_file) << " invisible \n";
  // An old count for the voice room, which the start has to erase and not merge.
  with_state([&](state::AppState& s) { s.unread[*voice].count = 3; });

  ASSERT_TRUE(start());
  with_state([&](state::AppState& s) {
    EXPECT_EQ(s.favourite_order[room], 0.5);
    EXPECT_EQ(s.cleared_at.size(), 1u);
    EXPECT_EQ(s.cleared_at[room], 1234u);
    // No message was counted here; the 1 comes from the unread mark alone, by the maximum of 0 and
    // 1.
    EXPECT_EQ(s.unread[room].count, 1u);
    EXPECT_FALSE(s.unread.contains(*voice));
    EXPECT_EQ(s.notify_rules.rules().at(room).level, records::Level::mentions);
    EXPECT_EQ(s.own_status, "invisible");
    ASSERT_TRUE(s.sync_task);
    // The supervisor shares this flag, so its later rounds sync as offline.
    EXPECT_TRUE(s.sync_task->invisible->load());
  });
  EXPECT_THAT(host_->presence_set, ElementsAre("invisible"));

  // Rules changed on another device follow.
  ASSERT_TRUE(
      accounts_.run(alice_->set_account_data("org.zorv.brelk.notify", json{{"rooms", json::object()}})));
  EXPECT_TRUE(eventually([](state::AppState& s) { return s.notify_rules.empty(); }));
  std::filesystem::remove_all(folder);
}

TEST_F(StartSessionTest, MessagesQueuedBeforeARestartAreHandedToDeliveryOnce) {
  std::string pattern = (std::filesystem::path(::testing::TempDir()) / "brelk-outbox-XXXXXX").string();
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  // Points the configuration folder at the temporary one and reports other variables as unset. The
  // lambda refers to folder, which is declared earlier and so outlives it.
  env::ScopedSource env([&](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_CONFIG_HOME") {
      return folder.string();
    }
    return std::nullopt;
  });
  // Outbox files are kept by user and device, so the saved file is found only under the id that
  // start_session takes from the same session.
  const std::string device = alice_->session()->device_id;
  std::vector<state::OutboxItem> saved(2);
  const std::string queued_id = state::new_local_id(1'700'000'000'000, 1);
  saved[0].id = queued_id;
  saved[0].room = "!r:localhost";
  saved[0].text = "while the server was down";
  saved[0].status = state::OutboxStatus::queued;
  // The same time with another counter gives the second item its own id.
  saved[1].id = state::new_local_id(1'700'000'000'000, 2);
  saved[1].room = "!r:localhost";
  saved[1].status = state::OutboxStatus::failed;
  state::OutboxFiles().save("@alice:localhost", device, saved);

  ASSERT_TRUE(start());
  with_state([&](state::AppState& s) {
    ASSERT_EQ(s.outbox.size(), 2u);
    EXPECT_EQ(s.outbox[0].status, state::OutboxStatus::sending);
    EXPECT_EQ(s.outbox[1].status, state::OutboxStatus::failed);
    // Exactly one id: the queued item is handed over once, and the failed one not at all.
    EXPECT_THAT(messages_->delivered, ElementsAre(queued_id));
  });
  // Ends the event pump, which saves the outbox, before its folder is removed.
  sign_out();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace brelk::session
