/*
 * Feeds handwritten sync answers to the registered handlers and checks which client events come
 * out of their channel. A test registers the handlers it needs on the fixture's client, calls
 * deliver, then drains the channel with received and picks one event type with only. Tasks that
 * handlers start sit on an io_context that runs only when a test asks for it. The last test stands
 * apart: it runs the room activity task on a broadcast channel of its own.
 */
#include "core/session/handlers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/runtime/test_support.h"
#include "core/session/live_handlers.h"
#include "core/session/test_hooks.h"
#include "platform/matrix/sync_context.h"

namespace brelk::session {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Hands sync answers straight to the handlers registered on a client (no server).
class HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user must be set before a test registers handlers: register_live_handlers reads the user
    // id once, at registration, to leave out the user's own receipts.
    client_->restore({"@me:l", "DEV", "token"});
    client_->attach_sync(std::make_shared<matrix::SyncContext>(nullptr));
    auto [sender, receiver] = rt::unbounded<state::ClientEvent>();
    receiver_.emplace(std::move(receiver));
    // HandlerContext has a reference member and so cannot be assigned; emplace builds it in place
    // once the channel exists. It keeps only a weak pointer to the client, which client_ keeps
    // alive for the whole test.
    context_.emplace(
        HandlerContext{client_, std::move(sender), state::testing::shared_host(host_), tasks_, clock_});
  }

  // Tests read the channel right after this without waiting, so they rely on the handlers having
  // run when dispatch returns. The encryption argument marks events as decrypted, by section, room
  // and zero-based position in the timeline.
  void deliver(const json& response, const matrix::EncryptionInfos& encryption = {}) {
    client_->sync_context()->dispatch(response, encryption);
  }

  // Empties the channel, so a second call gives only what was sent since the first. A test that
  // wants several event types has to keep the returned vector.
  std::vector<state::ClientEvent> received() {
    std::vector<state::ClientEvent> events;
    while (auto event = receiver_->try_receive()) {
      events.push_back(std::move(*event));
    }
    return events;
  }

  // Puts the events into one section of the joined room "!r:l", so "timeline" gives rooms, join,
  // "!r:l", timeline, events. Tests that compare room ids expect this name.
  static json room_section(const std::string& section, json events) {
    return {{"rooms", {{"join", {{"!r:l", {{section, {{"events", std::move(events)}}}}}}}}}};
  }

  // Declared ahead of tasks_, which uses its executor, and therefore destroyed after it.
  boost::asio::io_context io_;
  rt::VirtualClock clock_;
  std::shared_ptr<matrix::Client> client_ = std::make_shared<matrix::Client>(nullptr, "http://127.0.0.1:1");
  std::shared_ptr<testing::RecordingHost> host_ = std::make_shared<testing::RecordingHost>();
  std::shared_ptr<state::SessionTasks> tasks_ = std::make_shared<state::SessionTasks>(io_.get_executor());
  std::optional<rt::UnboundedReceiver<state::ClientEvent>> receiver_;
  std::optional<HandlerContext> context_;
};

// Keeps the order of arrival and silently drops other event types, so a size check on the result
// says nothing about what else was sent.
template <class E>
std::vector<E> only(const std::vector<state::ClientEvent>& events) {
  std::vector<E> picked;
  for (const auto& event : events) {
    if (const auto* e = std::get_if<E>(&event)) {
      picked.push_back(*e);
    }
  }
  return picked;
}

TEST_F(HandlerTest, TypingLeavesOutTheSignedInUser) {
  register_verification_and_typing_handlers(*context_);
  deliver(room_section("ephemeral",
                       {{{"type", "m.typing"}, {"content", {{"user_ids", {"@a:l", "@me:l", "@b:l"}}}}},
                        {{"type", "m.typing"}, {"content", {{"user_ids", {"@me:l"}}}}}}));
  auto typing = only<state::TypingEvent>(received());
  ASSERT_EQ(typing.size(), 2u);
  EXPECT_THAT(typing[0].users, ElementsAre("@a:l", "@b:l"));
  // A list holding just the signed-in user still sends an event, with no users in it, so that the
  // end of other people's typing is reported too.
  EXPECT_TRUE(typing[1].users.empty());
}

TEST_F(HandlerTest, ReceiptsAreReadOnesOfOtherUsers) {
  register_live_handlers(*context_);
  deliver(room_section(
      "ephemeral",
      {{{"type", "m.receipt"},
        {"content",
         {{"$e",
           {{"m.read", {{"@me:l", json::object()}, {"@a:l", json::object()}, {"@b:l", json::object()}}}}},
          {"$p", {{"m.read.private", {{"@a:l", json::object()}}}}}}}}}));
  // Three users have an m.read receipt on "$e"; leaving out "@me:l" gives two events. The private
  // receipt on "$p" gives none. The order is fixed because a JSON object iterates its keys sorted,
  // "@a:l" before "@b:l".
  auto receipts = only<state::ReceiptEvent>(received());
  ASSERT_EQ(receipts.size(), 2u);
  EXPECT_EQ(receipts[0].user, "@a:l");
  EXPECT_EQ(receipts[1].user, "@b:l");
}

TEST_F(HandlerTest, RedactionsNameTheirEventEitherWay) {
  register_live_handlers(*context_);
  deliver(room_section("timeline",
                       {{{"type", "m.room.redaction"}, {"content", {{"redacts", "$a"}}}},
                        {{"type", "m.room.redaction"}, {"redacts", "$b"}, {"content", json::object()}},
                        {{"type", "m.room.redaction"}, {"content", json::object()}}}));
  // The third redaction names no event in either place and is dropped, hence two results from
  // three events.
  auto redactions = only<state::RedactedEvent>(received());
  ASSERT_EQ(redactions.size(), 2u);
  EXPECT_EQ(redactions[0].event_id, "$a");
  EXPECT_EQ(redactions[1].event_id, "$b");
}

TEST_F(HandlerTest, MediaKeysCountOnlyFromEncryptedEvents) {
  register_chat_handlers(*context_);
  json key = {{"type", "org.zorv.brelk.media_key"},
              {"sender", "@a:l"},
              {"content", {{"device_id", "D"}, {"member_id", "m"}, {"index", 1.5}, {"key", "k"}}}};
  json decrypted = key;
  decrypted["event_id"] = "$decrypted";
  // This is 1 - 2^32, so its low 32 bits are 1. A negative, oversized index shows that the value
  // is wrapped and neither rejected nor clamped.
  decrypted["content"]["index"] = -4294967295LL;
  // Position 1 in the encryption map is the second event, so only the decrypted copy counts. The
  // first has the same sender and content members but no encryption entry.
  deliver(room_section("timeline", {key, decrypted}), {{{"join", "!r:l", 1}, json::object()}});
  auto keys = only<state::MediaKeyEvent>(received());
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].index, 1);  // the low 32 bits
  EXPECT_EQ(keys[0].member_id, "m");
}

TEST_F(HandlerTest, PresenceBecomesAnAppStatus) {
  register_reaction_handlers(*context_);
  struct Case {
    const char* presence;
    const char* message;
    const char* status;
  };
  json events = json::array();
  // The "dnd" message matters only while online and only in lower case: "DND" stays online, and
  // unavailable stays idle despite it. A presence value outside the known ones, here "busy", reads
  // as offline.
  const std::vector<Case> cases{{"online", "dnd", "dnd"},
                                {"online", "DND", "online"},
                                {"unavailable", "dnd", "idle"},
                                {"offline", "", "offline"},
                                {"busy", "", "offline"}};
  for (const auto& c : cases) {
    events.push_back({{"type", "m.presence"},
                      {"sender", "@a:l"},
                      {"content", {{"presence", c.presence}, {"status_msg", c.message}}}});
  }
  deliver({{"presence", {{"events", events}}}});
  auto statuses = only<state::PresenceEvent>(received());
  // Has to be fatal, because the loop below indexes statuses by the position of the case.
  ASSERT_EQ(statuses.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(statuses[i].status, cases[i].status) << i;
  }
}

TEST_F(HandlerTest, CallMemberStateInEitherSectionReportsTheRoom) {
  register_reaction_handlers(*context_);
  deliver(room_section(
      "timeline",
      {{{"type", "org.matrix.msc3401.call.member"}, {"state_key", "x"}, {"content", json::object()}},
       {{"type", "org.matrix.msc3401.call.member"}, {"content", json::object()}}}));
  // Just the first of the two events carries a state_key, which makes it a state event; the other
  // is expected to report nothing.
  EXPECT_EQ(only<state::CallMembersEvent>(received()).size(), 1u);
}

TEST_F(HandlerTest, PinsAndTagsReportTheirRoom) {
  register_room_marks_handlers(*context_);
  deliver(room_section(
      "state", {{{"type", "m.room.pinned_events"}, {"state_key", ""}, {"content", {{"pinned", {"$e"}}}}}}));
  deliver(room_section("timeline",
                       {{{"type", "m.room.pinned_events"}, {"state_key", ""}, {"content", json::object()}},
                        {{"type", "m.room.message"}, {"content", json::object()}}}));
  deliver(room_section("account_data", {{{"type", "m.tag"}, {"content", {{"tags", json::object()}}}},
                                        {{"type", "m.fully_read"}, {"content", json::object()}}}));
  auto marks = only<state::RoomMarksEvent>(received());
  // One mark each from the pins in the state section, the pins in the timeline and the tag event.
  // The pins with empty content count as well, since the handler reports the room without reading
  // the content. The message and the m.fully_read event add none.
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].room, "!r:l");
}

TEST_F(HandlerTest, CallKeyEventsAreNoUndecryptableMessages) {
  register_live_handlers(*context_);
  deliver(
      room_section("timeline", {{{"type", "m.room.encrypted"},
                                 {"event_id", "$k"},
                                 {"content", {{"m.relates_to", {{"rel_type", "org.zorv.brelk.call_key"}}}}}},
                                {{"type", "m.room.encrypted"},
                                 {"event_id", "$m"},
                                 {"origin_server_ts", 9},
                                 {"content", {{"m.relates_to", 3}}}}}));
  auto utd = only<state::UndecryptableEvent>(received());
  // The call key event is skipped by its relation type. In the second event "m.relates_to" is a
  // number, which reads as no relation, so it is reported like any other undecryptable message.
  ASSERT_EQ(utd.size(), 1u);
  EXPECT_EQ(utd[0].event_id, "$m");
  EXPECT_FALSE(utd[0].final);
  rt::testing::run_ready(io_);
  // The retry sleeps on clock_, which this test never advances, so it is still running. A count of
  // 2 would mean that the call key event had started a retry as well.
  EXPECT_EQ(tasks_->running(), 1u);  // its retry
}

TEST_F(HandlerTest, NotifyRulesFollowOnlyTheirOwnTypeAndValidContent) {
  auto [sender, receiver] = rt::unbounded<records::Rules>();
  register_notify_rules_handler(*client_, std::move(sender));
  deliver({{"account_data",
            {{"events",
              {{{"type", "m.direct"}, {"content", json::object()}},
               {{"type", "org.zorv.brelk.notify"}, {"content", {{"rooms", 5}}}},
               {{"type", "org.zorv.brelk.notify"},
                {"content", {{"rooms", {{"!r:l", {{"level", "nothing"}}}}}}}}}}}}});
  // One set of rules comes out of three events: the first has another type, and in the second
  // "rooms" is a number, which does not parse as rules.
  auto rules = receiver.try_receive();
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->rooms.at("!r:l").level, records::Level::nothing);
  EXPECT_FALSE(receiver.try_receive());
}

TEST_F(HandlerTest, MembersOfTheWrongKindNeverStopTheEventsAfterThem) {
  register_chat_handlers(*context_);
  register_reaction_handlers(*context_);
  register_live_handlers(*context_);
  register_verification_and_typing_handlers(*context_);
  const json odd = json::array({7,
                                "x",
                                nullptr,
                                {{"type", 5}, {"event_id", 5}},
                                {{"type", "m.typing"}, {"content", "x"}},
                                {{"type", "m.reaction"}, {"content", "x"}},
                                {{"type", "m.receipt"}, {"content", {{"$e", "x"}}}},
                                {{"type", "m.room.redaction"}, {"redacts", 5}, {"content", "x"}},
                                {{"type", "m.room.message"}, {"content", "x"}, {"origin_server_ts", -1}}});
  // Each section gets the malformed events first and a usable typing event last, so the last one
  // is handled only if nothing before it stopped the dispatch. Position 3 in the encryption map is
  // the object whose type and event_id are numbers.
  for (const char* section : {"timeline", "ephemeral", "state"}) {
    json events = odd;
    events.push_back({{"type", "m.typing"}, {"content", {{"user_ids", {"@a:l", 5}}}}});
    EXPECT_NO_THROW(deliver(room_section(section, events), {{{"join", "!r:l", 3}, json::object()}}))
        << section;
  }
  auto typing = only<state::TypingEvent>(received());
  ASSERT_EQ(typing.size(), 2u);  // typing counts among ephemeral events only
  EXPECT_TRUE(typing[0].users.empty());
  // The number 5 among the user ids is left out while the valid id beside it is kept.
  EXPECT_THAT(typing[1].users, ElementsAre("@a:l"));
}

TEST(RoomActivity, LimitedTimelinesAreReportedInRoomOrderAndLagIsSkipped) {
  boost::asio::io_context io;
  rt::VirtualClock clock;
  // With room for one update, the second send pushes out the first. The task subscribes at spawn
  // but runs only in run_ready, so it meets the lag first and then the kept update.
  rt::BroadcastSender<std::shared_ptr<const matrix::RoomUpdates>> updates(1);
  auto [sender, receiver] = rt::unbounded<state::ClientEvent>();
  auto task =
      rt::spawn(io.get_executor(), run_room_activity_task(updates.subscribe(), sender, clock), "activity");
  auto update = std::make_shared<matrix::RoomUpdates>();
  update->joined["!b:l"] = {{json{{"origin_server_ts", 70}}, json{{"origin_server_ts", 50}}}, true, "tb"};
  update->joined["!a:l"] = {{json{{"type", "x"}}}, true, std::nullopt};
  update->joined["!c:l"] = {{json{{"origin_server_ts", 10}}}, false, "tc"};
  updates.send(std::make_shared<matrix::RoomUpdates>());  // lost to the lag
  updates.send(update);
  rt::testing::run_ready(io);
  std::vector<state::RoomActivityEvent> seen;
  while (auto event = receiver.try_receive()) {
    seen.push_back(std::get<state::RoomActivityEvent>(*event));
  }
  // "!c:l" is not limited and gives nothing. "!a:l" comes first although it was added second, and
  // having no timestamp it takes the clock's time. "!b:l" takes the smaller of 70 and 50.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].room, "!a:l");
  EXPECT_EQ(seen[0].ts, state::now_ms(clock.system_now()));
  EXPECT_EQ(seen[1].room, "!b:l");
  EXPECT_EQ(seen[1].ts, 50u);
  EXPECT_EQ(seen[1].prev_batch, "tb");
  // Closing the broadcast is what ends the task; until then it waits for the next update.
  updates.close();
  rt::testing::run_ready(io);
  EXPECT_TRUE(task.finished());
}

}  // namespace
}  // namespace brelk::session
