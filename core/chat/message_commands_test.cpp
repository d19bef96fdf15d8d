/*
 * Drives the message commands against the fixture's homeserver and app state, then checks the
 * outbox, the unread state and bob's timeline. Delivery goes on after a command has returned, so
 * the tests wait on `updates_` before they read its outcome. The awaited number counts from the
 * start of the test, not from the last command: 1 after the queued send, 3 once the retry has
 * failed too.
 */
#include "core/chat/message_commands.h"

#include "core/chat/test_support.h"

namespace brelk::chat {
namespace {

using homeserver::Fault;

class MessageCommandsTest : public testing::ChatWorld {
 protected:
  state::SendRequest request(std::string text) {
    return {room_, std::move(text), std::nullopt, std::nullopt, std::nullopt};
  }

  // The word steers the next send: under "offline" its item stays in the outbox as queued.
  void set_status(const std::string& word) {
    with_state([&](state::AppState& state) {
      state.sync_status = records::SyncStatus{word};
      return 0;
    });
  }
};

TEST_F(MessageCommandsTest, SendShowsTheMessageThenDeliversItInTheSessionsTasks) {
  auto tasks = std::make_shared<state::SessionTasks>(pool_.get_executor());
  with_state([&](state::AppState& state) {
    state.session_tasks = tasks;
    return 0;
  });
  auto id = run(send_message(env_, request("hi bob")));
  ASSERT_TRUE(id) << id.error().chain_text();
  EXPECT_TRUE(id->starts_with("brelk"));
  ASSERT_TRUE(updates_->wait_for(2));  // the pending message, then its delivery
  EXPECT_EQ(timeline_bodies(*bob_), std::vector<std::string>{"hi bob"});
  EXPECT_TRUE(with_state([](state::AppState& state) { return state.outbox.empty(); }));
}

TEST_F(MessageCommandsTest, SendFailuresChangeNothing) {
  // "general" fails as a room id although the client is still there; the count of 0 below shows
  // that neither failure reached the UI.
  EXPECT_EQ(
      run(send_message(env_, {"general", "x", std::nullopt, std::nullopt, std::nullopt})).error().message(),
      "leading sigil is incorrect or missing");
  with_state([](state::AppState& state) {
    state.client.reset();
    return 0;
  });
  // The room is valid this time, so it is the missing client that ends the send.
  EXPECT_EQ(run(send_message(env_, request("x"))).error().message(), "not logged in");
  EXPECT_EQ(updates_->count(), 0);
}

TEST_F(MessageCommandsTest, QueuedWhileDownThenRetriedAndDiscardedByHand) {
  set_status("offline");
  auto id = *run(send_message(env_, request("later")));
  ASSERT_TRUE(updates_->wait_for(1));
  EXPECT_EQ(with_state([](state::AppState& state) { return state.outbox[0].status; }),
            state::OutboxStatus::queued);

  set_status("online");
  // 400 lies outside the 500 to 599 range that `retryable_send_failure` accepts, so this refusal
  // ends the item as failed instead of leaving it for another attempt.
  server_.add_fault(Fault{.kind = Fault::Kind::status, .path_contains = "/send/", .status = 400});
  ASSERT_TRUE(run(retry_send(env_, id)));
  ASSERT_TRUE(updates_->wait_for(3));
  EXPECT_EQ(with_state([](state::AppState& state) { return state.outbox[0].status; }),
            state::OutboxStatus::failed);

  EXPECT_EQ(run(retry_send(env_, "brelk-none")).error().message(), "no such message");
  run(discard(env_, id));
  EXPECT_TRUE(with_state([](state::AppState& state) { return state.outbox.empty(); }));
  EXPECT_TRUE(timeline_bodies(*bob_).empty());
}

TEST_F(MessageCommandsTest, MarkReadEndsKeepUnreadForThatRoomOnly) {
  with_state([&](state::AppState& state) {
    state.keep_unread = room_;
    state.unread[room_] = {1, 0};
    state.pending_open_room = "!x:hs";
    return 0;
  });
  run(mark_read(env_, "!other:hs"));
  EXPECT_TRUE(with_state([&](state::AppState& state) { return state.keep_unread == room_; }));
  // Reading the room removes its `unread` entry; a count set to zero would leave the map
  // non-empty.
  run(mark_read(env_, room_));
  EXPECT_TRUE(with_state([&](state::AppState& state) { return !state.keep_unread && state.unread.empty(); }));
  EXPECT_EQ(run(take_pending_open_room(env_)), "!x:hs");
  EXPECT_EQ(run(take_pending_open_room(env_)), std::nullopt);
}

}  // namespace
}  // namespace brelk::chat
