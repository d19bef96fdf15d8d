/*
 * Checks the outbox commands directly on an AppState, with no delivery running. The fixture
 * supplies a default-made client, which is enough for queue_message to see a login, and
 * set_connection sets the word that chooses between queued and sending. Where a delivery would
 * change an item, the tests set its fields by hand.
 */
#include "core/state/outbox_commands.h"

#include <gtest/gtest.h>

#include "core/state/test_client.h"

namespace brelk::state {
namespace {

class OutboxCommands : public testing::Test {
 protected:
  void SetUp() override { state_.client = std::make_shared<matrix::Client>(); }
  void set_connection(const char* word) { state_.sync_status = records::SyncStatus{.state = word}; }
  AppState state_;
};

TEST_F(OutboxCommands, NewItemsAreSendingUnlessTheConnectionIsDown) {
  struct Case {
    std::optional<std::string> connection;
    OutboxStatus status;
  };
  // No status at all and words such as "slow" count as up; only "offline" and "server_down" make
  // an item wait.
  for (const auto& [connection, status] :
       {Case{std::nullopt, OutboxStatus::sending}, Case{"online", OutboxStatus::sending},
        Case{"slow", OutboxStatus::sending}, Case{"offline", OutboxStatus::queued},
        Case{"server_down", OutboxStatus::queued}}) {
    // The cases share one state, so the list is emptied for the size check of one to hold.
    state_.outbox.clear();
    if (connection) {
      set_connection(connection->c_str());
    } else {
      state_.sync_status.reset();
    }
    auto change = queue_message(state_, SendRequest{"!room:hs", "", std::nullopt, std::nullopt, std::nullopt},
                                "id1", 5);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->deliver, status == OutboxStatus::sending);
    ASSERT_EQ(state_.outbox.size(), 1u);
    EXPECT_EQ(state_.outbox[0].status, status);
    EXPECT_TRUE(state_.outbox[0].mentions.empty());
    EXPECT_EQ(state_.outbox[0].ts, 5u);
  }
}

TEST_F(OutboxCommands, SendFailsWithoutChangingAnything) {
  // The client is still set here, so the error can only come from the room id without its "!".
  auto bad_room = queue_message(state_, SendRequest{"room:hs", "x", {}, {}, {}}, "id", 1);
  ASSERT_FALSE(bad_room);
  EXPECT_EQ(bad_room.error().message(), "leading sigil is incorrect or missing");
  // With a well-formed room id, the absent client is the one reason left to fail.
  state_.client.reset();
  auto signed_out = queue_message(state_, SendRequest{"!room:hs", "x", {}, {}, {}}, "id", 1);
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error().message(), "not logged in");
  EXPECT_TRUE(state_.outbox.empty());
}

TEST_F(OutboxCommands, RetryClearsTheFailureAndFollowsTheConnection) {
  ASSERT_TRUE(queue_message(
      state_, SendRequest{"!room:hs", "x", "$r", std::vector<std::string>{"@silent"}, {}}, "a", 1));
  // The reference stays valid because requeue_message changes the item in place and the list
  // neither grows nor shrinks below.
  OutboxItem& item = state_.outbox[0];
  item.status = OutboxStatus::failed;
  item.error = "HTTP 500";
  item.attempts = 4;
  item.sent = 10;
  // While offline the retry must wait: the item becomes queued and no delivery is asked for.
  set_connection("offline");
  auto change = requeue_message(state_, "a");
  ASSERT_TRUE(change);
  EXPECT_FALSE(change->deliver);
  EXPECT_EQ(item.status, OutboxStatus::queued);
  EXPECT_EQ(item.error, "");
  EXPECT_EQ(item.attempts, 0u);
  EXPECT_EQ(item.sent, 0u);
  EXPECT_EQ(item.mentions, std::vector<std::string>{"@silent"});
  EXPECT_EQ(requeue_message(state_, "missing").error().message(), "no such message");
}

TEST_F(OutboxCommands, FlushHandsOverQueuedItemsInOrderAndDiscardRemoves) {
  set_connection("offline");
  for (const char* id : {"a", "b", "c"}) {
    ASSERT_TRUE(queue_message(state_, SendRequest{"!room:hs", id, {}, {}, {}}, id, 1));
  }
  // A failed item between two queued ones: flush must skip it and still keep the order of a and c.
  state_.outbox[1].status = OutboxStatus::failed;
  EXPECT_EQ(flush_outbox(state_), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(state_.outbox[0].status, OutboxStatus::sending);
  EXPECT_EQ(state_.outbox[1].status, OutboxStatus::failed);
  EXPECT_TRUE(flush_outbox(state_).empty());

  discard_message(state_, "b");
  // An unknown id is no error and leaves a and c in place.
  discard_message(state_, "unknown");
  ASSERT_EQ(state_.outbox.size(), 2u);
  EXPECT_EQ(state_.outbox[1].id, "c");
}

}  // namespace
}  // namespace brelk::state
