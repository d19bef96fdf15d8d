/*
 * Sends thread messages through alice's client and reads the stored events back from the
 * homeserver's world. Covered are the thread relation, the repeat of a transaction id and the
 * refusal of an unknown room.
 */
#include "core/chat/message_send.h"

#include "core/chat/test_support.h"

namespace brelk::chat {
namespace {

class MessageSendTest : public testing::ChatWorld {
 protected:
  // "$root" is just a name here: no test posts such an event before answering in its thread.
  TextMessage in_thread(std::optional<std::string> reply) {
    return TextMessage{.room_id = room_,
                       .text = "in thread",
                       .reply_to = std::move(reply),
                       .mentions = {},
                       .thread = "$root",
                       .html = {}};
  }

  // Answers a null json when the event or its relation is absent, so the comparison fails with a
  // readable value.
  json relation_on_server(const std::string& event_id) {
    return server_.with_world([&](homeserver::World& world) {
      const json* event = world.event(event_id);
      return event ? (*event)["content"].value("m.relates_to", json()) : json();
    });
  }

  std::size_t timeline_length() {
    return server_.with_world([&](homeserver::World& world) { return world.room(room_)->timeline.size(); });
  }
};

TEST_F(MessageSendTest, AThreadMessageNamesItsRootAndItsAnswerOrFallsBackToTheRoot) {
  struct Case {
    std::optional<std::string> reply;
    json relation;
  };
  const std::vector<Case> cases = {
      {std::nullopt,
       {{"rel_type", "m.thread"},
        {"event_id", "$root"},
        {"is_falling_back", true},
        {"m.in_reply_to", {{"event_id", "$root"}}}}},
      {"$answered",
       {{"rel_type", "m.thread"},
        {"event_id", "$root"},
        {"is_falling_back", false},
        {"m.in_reply_to", {{"event_id", "$answered"}}}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives the two cases different transaction ids; under a shared id the second send
    // would be a repeat and answer the first event.
    auto sent =
        run(send_text_message(alice_, rooms_, in_thread(c.reply), "brelk-thread-" + std::to_string(n++)));
    ASSERT_TRUE(sent) << sent.error().chain_text();
    EXPECT_EQ(relation_on_server(*sent), c.relation);
  }
}

TEST_F(MessageSendTest, ARepeatedSendUnderOneTransactionIdIsOneEvent) {
  const std::size_t before = timeline_length();
  auto first = run(send_text_message(alice_, rooms_, in_thread("$answered"), "brelk-local-7"));
  auto again = run(send_text_message(alice_, rooms_, in_thread("$answered"), "brelk-local-7"));
  ASSERT_TRUE(first) << first.error().chain_text();
  ASSERT_TRUE(again) << again.error().chain_text();
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(timeline_length(), before + 1);
  // Same text and thread, new transaction id, new event: the id decides what is a repeat, not the
  // content.
  auto other = run(send_text_message(alice_, rooms_, in_thread("$answered"), "brelk-local-8"));
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *first);
}

TEST_F(MessageSendTest, AnUnknownRoomSendsNothing) {
  const std::size_t before = timeline_length();
  auto message = in_thread(std::nullopt);
  // Replaces the fixture's room with one the directory does not know; the unchanged timeline below
  // shows that nothing was posted to the usual room instead.
  message.room_id = "!elsewhere:localhost";
  auto sent = run(send_text_message(alice_, rooms_, message, "t"));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(), "unknown room !elsewhere:localhost");
  EXPECT_EQ(timeline_length(), before);
}

}  // namespace
}  // namespace brelk::chat
