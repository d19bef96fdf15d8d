/*
 * Feeds client events through the real pump and checks the state, the host's recorded calls and
 * the message hooks. Most tests prepare the state under its lock, send a list of events with the
 * channel closed behind them, let the pump run out and then look at what is left. The count of
 * publish requests shows which events counted as changes. The burst test instead keeps the channel
 * open and joins the pump to a real update pump on a virtual clock.
 */
#include "core/session/client_event_pump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/runtime/test_support.h"
#include "base/text/base64.h"
#include "core/session/test_hooks.h"
#include "core/snapshot/publish.h"
#include "core/state/outbox_commands.h"
#include "platform/matrix/client.h"

namespace brelk::session {
namespace {

using state::ClientEvent;
using ::testing::ElementsAre;

std::string key_text(std::uint8_t fill, std::size_t length = 32) {
  std::vector<std::uint8_t> bytes(length, fill);
  std::string text = base64::encode_unpadded(bytes);
  // Puts back the padding the encoder leaves off: 32 bytes give 43 characters and need one "=", 16
  // bytes give 22 and need two. The decoder refuses text whose length is not a multiple of four.
  while (text.size() % 4 != 0) {
    text += '=';
  }
  return text;
}

state::MessageEvent message(std::string room, std::string id, std::string sender) {
  state::MessageEvent event;
  event.room = std::move(room);
  event.event_id = std::move(id);
  event.sender = std::move(sender);
  return event;
}

records::SyncStatus status(std::string state) {
  records::SyncStatus s;
  s.state = std::move(state);
  return s;
}

class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto client = std::make_shared<matrix::Client>(nullptr, "http://127.0.0.1:1");
    // Gives the client a user id without any sign-in; the pump takes this id as its own when it
    // sorts out our own media keys.
    client->restore({"@me:localhost", "DEV", "token"});
    auto state = rt::testing::run_to_end(io_, brelk_->lock());
    (*state)->client = client;
    (*state)->session_tasks = tasks_;
  }

  // Sends the events, closes the channel and runs the pump to its end.
  void pump(std::vector<ClientEvent> events) {
    // Everything is queued before the pump starts, and the sender is destroyed in the block below.
    // The pump therefore handles the whole list, finds the channel closed and returns.
    auto [sender, receiver] = rt::unbounded<ClientEvent>();
    for (auto& event : events) {
      sender.send(std::move(event));
    }
    { auto gone = std::move(sender); }
    auto done = rt::spawn(
        io_.get_executor(),
        run_client_event_pump(brelk_, std::move(receiver), state::testing::shared_host(host_), messages_),
        "pump");
    rt::testing::run_ready(io_);
    // Fails if an event left the pump waiting for something, as only work that is ready now has
    // been run.
    EXPECT_TRUE(done.finished());
  }

  // Takes the lock anew on each call, so it must not be used while the test itself holds the
  // state. The result is returned by value and stays usable after the lock is gone.
  template <class F>
  auto with_state(F read) {
    auto state = rt::testing::run_to_end(io_, brelk_->lock());
    return read(**state);
  }

  boost::asio::io_context io_;
  state::Brelk brelk_ = state::make_brelk();
  std::shared_ptr<state::SessionTasks> tasks_ = std::make_shared<state::SessionTasks>(io_.get_executor());
  std::shared_ptr<testing::RecordingHost> host_ = std::make_shared<testing::RecordingHost>();
  std::shared_ptr<testing::RecordingMessages> messages_ = std::make_shared<testing::RecordingMessages>();
};

TEST_F(PumpTest, ComingBackOnlineFlushesTheQueuedOutboxOnceWithOneNotice) {
  with_state([](state::AppState& s) {
    // The session starts as already down, so the first "online" below is a return and not a first
    // sign-on.
    s.sync_status = status("server_down");
    s.outbox.emplace_back().id = "queued-1";
    s.outbox.back().status = state::OutboxStatus::queued;
    s.outbox.emplace_back().id = "failed-1";
    s.outbox.back().status = state::OutboxStatus::failed;
  });
  pump({state::ConnectionEvent{status("connecting")}, state::ConnectionEvent{status("online")},
        state::ConnectionEvent{status("slow")}, state::ConnectionEvent{status("online")}});
  // "connecting" (the retry command) sits between down and online: coming back still counts, once.
  EXPECT_THAT(messages_->delivered, ElementsAre("queued-1"));
  // Two "online" events arrive, but the second follows "slow", which is no outage, so it brings
  // neither a second notice nor another delivery.
  EXPECT_EQ(host_->events_named("brelk://notice").size(), 1u);
  with_state([](state::AppState& s) {
    EXPECT_EQ(s.outbox[0].status, state::OutboxStatus::sending);
    // Only queued messages are sent on the return; one that had failed is left as it was.
    EXPECT_EQ(s.outbox[1].status, state::OutboxStatus::failed);
  });
}

TEST_F(PumpTest, OfflineThenOnlineEmitsBackOnlineAndDeliversTheQueue) {
  with_state([](state::AppState& s) {
    s.outbox.emplace_back().id = "queued-1";
    s.outbox.back().status = state::OutboxStatus::queued;
  });
  // The first status of a session never counts as coming back.
  pump({state::ConnectionEvent{status("online")}, state::ConnectionEvent{status("offline")},
        state::ConnectionEvent{status("online")}, state::ConnectionEvent{status("slow")}});
  EXPECT_THAT(messages_->delivered, ElementsAre("queued-1"));
  EXPECT_THAT(host_->events_named("brelk://notice"), ElementsAre(R"({"args":{},"code":"back_online"})"));
  // Each of the four status changes asks for a publish, whether or not it also brings a notice.
  EXPECT_EQ(host_->requests, 4);
  EXPECT_EQ(host_->pushes, 0);
  EXPECT_EQ(with_state([](state::AppState& s) { return s.sync_status->state; }), "slow");
}

TEST_F(PumpTest, SessionEndedDropsTheClientAndEndsEverySessionTask) {
  bool woke = false;
  rt::VirtualClock clock;
  // Sleeps on a clock that nobody advances, so it cannot finish by itself. That no task is left
  // running at the end shows that the session's end stopped it.
  tasks_->spawn(
      [](rt::VirtualClock& c, bool& out) -> rt::Task<void> {
        co_await c.sleep_for(std::chrono::hours(1));
        out = true;
      }(clock, woke),
      "decrypt retry");
  auto ended = status("session_ended");
  ended.soft_logout = true;
  // Any value other than the default would do; the end of the session has to raise it by one, to
  // 4.
  with_state([](state::AppState& s) { s.join_gen = 3; });
  pump({state::ConnectionEvent{ended}});
  EXPECT_THAT(host_->events_named("brelk://session-ended"), ElementsAre(R"({"soft":true})"));
  EXPECT_THAT(
      messages_->notifications,
      ElementsAre("You were signed out of Brelk on this device | Sign in again to keep getting messages."));
  with_state([](state::AppState& s) {
    EXPECT_FALSE(s.client);
    EXPECT_FALSE(s.session_tasks);
    EXPECT_EQ(s.join_gen, 4u);
  });
  EXPECT_EQ(tasks_->running(), 0u);
  EXPECT_TRUE(tasks_->ended());
  // The pump's own path asks for no publish here; the window learns of the end through the event
  // checked above.
  EXPECT_EQ(host_->requests, 0);
}

TEST_F(PumpTest, UndecryptablePlaceholderTurnsFinalOnce) {
  state::UndecryptableEvent utd{"!r:l", "$e", "@ann:l", 50, false};
  auto final = utd;
  // The same event with its last flag set: the message can no longer be expected to decrypt.
  final.final = true;
  pump({utd, final, final});
  // Three events but two changes: the placeholder appears, then turns failed. The repeated final
  // event finds nothing to change, and all three share one message entry.
  EXPECT_EQ(host_->requests, 2);
  with_state([](state::AppState& s) {
    ASSERT_EQ(s.messages["!r:l"].size(), 1u);
    EXPECT_EQ(s.messages["!r:l"][0].decryption, state::Decryption::failed);
    EXPECT_TRUE(s.profiles.contains("@ann:l"));
  });
}

TEST_F(PumpTest, EditsReceiptsAndRedactionsApplyToCachedMessages) {
  with_state([this](state::AppState& s) {
    s.messages["!r:l"].push_back({.id = "$m", .author = "@ann:l", .text = "hi", .ts = 100});
    // Listed second though it is older, so index 1 below is this message. Its time of 50 is what
    // makes the second receipt a step back.
    s.messages["!r:l"].push_back({.id = "$old",
                                  .author = "@ann:l",
                                  .text = "old",
                                  .ts = 50,
                                  .file = records::FileMeta{.name = "a.png"}});
  });
  // Bob's edit of ann's message is ignored and ann's own is applied. The two edits of "$later"
  // come before that message is known, so the newer one is kept (300 over 250) although it arrived
  // first.
  pump({state::MessageEditedEvent{"!r:l", "$m", "by bob", nullptr, "@bob:l", 200},
        state::MessageEditedEvent{"!r:l", "$m", "hello", nullptr, "@ann:l", 200},
        state::MessageEditedEvent{"!r:l", "$later", "new", nullptr, "@ann:l", 300},
        state::MessageEditedEvent{"!r:l", "$later", "older", nullptr, "@ann:l", 250},
        state::ReceiptEvent{"!r:l", "$m", "@bob:l"}, state::ReceiptEvent{"!r:l", "$old", "@bob:l"},
        state::RedactedEvent{"!r:l", "$old"}});
  with_state([](state::AppState& s) {
    auto& list = s.messages["!r:l"];
    EXPECT_EQ(list[0].text, "hello");
    EXPECT_EQ(list[1].text, "");
    // A redacted message keeps its place in the list, with its text and file gone.
    EXPECT_TRUE(list[1].deleted);
    EXPECT_FALSE(list[1].file);
    // The receipt for "$m" sets 100; the later one for "$old", at 50, does not move the mark back.
    EXPECT_EQ(s.read_by["!r:l"]["@bob:l"], 100u);
    EXPECT_EQ(s.read_up_to["!r:l"], 100u);
    auto pending = s.pending_edits["!r:l"][{"$later", "@ann:l"}];
    EXPECT_EQ(pending.first, 300u);
    EXPECT_EQ(pending.second, "new");
  });
}

TEST_F(PumpTest, TypingListsLoseTheSenderOfAMessageAndStayWhenEmpty) {
  // Ann is listed twice to show that her message removes every entry of hers, not just the first.
  pump({state::TypingEvent{"!r:l", {"@ann:l", "@bob:l", "@ann:l"}}, message("!r:l", "$1", "@ann:l"),
        message("!other:l", "$2", "@ann:l"), state::TypingEvent{"!q:l", {}}});
  with_state([](state::AppState& s) {
    EXPECT_THAT(s.typing["!r:l"], ElementsAre("@bob:l"));
    // A message in a room without a typing list must not create an empty one, whereas a typing
    // event with no users, as for "!q:l", does leave its entry.
    EXPECT_FALSE(s.typing.contains("!other:l"));
    EXPECT_TRUE(s.typing.contains("!q:l"));
  });
  EXPECT_EQ(messages_->messages.size(), 2u);
}

TEST_F(PumpTest, MediaKeysAreStoredForOthersAndReachTheCallOnlyForItsRoom) {
  with_state([](state::AppState& s) {
    s.voice_room = "!call:l";
    s.voice = std::make_shared<state::VoiceSessionHandle>();
  });
  // One key for each path: our own is skipped, ann's is stored but belongs to another room, bob's
  // is stored and handed to the call, and eve's 16 bytes are refused as too short.
  pump({state::MediaKeyEvent{"!call:l", "@me:localhost", "D", "m0", 1, key_text(1)},
        state::MediaKeyEvent{"!other:l", "@ann:l", "D", "m1", 2, key_text(2)},
        state::MediaKeyEvent{"!call:l", "@bob:l", "D", "m2", 3, key_text(3)},
        state::MediaKeyEvent{"!call:l", "@eve:l", "D", "m3", 4, key_text(4, 16)}});
  EXPECT_THAT(host_->keys_to_voice, ElementsAre("@bob:l"));
  // Three and not four: our own key returns early, while eve's refused key still reaches the
  // volume step and still counts as a change.
  EXPECT_EQ(host_->volume_applications, 3);
  EXPECT_EQ(host_->requests, 3);
  with_state([](state::AppState& s) {
    EXPECT_EQ(s.media_keys.size(), 2u);
    EXPECT_EQ(s.media_key_owners[R"(["@ann:l","m1"])"], "@ann:l");
    EXPECT_EQ(s.media_keys[R"(["@bob:l","m2"])"].index, 3);
  });
}

TEST_F(PumpTest, VerificationIsEmittedWithoutAnUpdateAndNoWindowMeansNoPush) {
  const records::VerificationFlow flow{.flow_id = "f", .user_id = "@ann:l"};
  host_->window = false;
  pump({state::VerificationEvent{flow}, state::InviteJoinedRoomEvent{"!r:l"},
        state::AddedToRoomEvent{"!s:l"}});
  EXPECT_EQ(host_->events_named("brelk://verify").size(), 1u);
  // Two of the three events do count as changes, so it is the missing window that holds the
  // requests back.
  EXPECT_EQ(host_->requests, 0);
  EXPECT_THAT(messages_->added, ElementsAre("!s:l"));
}

TEST_F(PumpTest, ASyncBurstOfManyRoomsPublishesOncePerUpdateWindow) {
  using namespace std::chrono_literals;
  // The update pump as the program runs it, behind the host's requests.
  rt::VirtualClock clock;
  auto [ticks, tick_queue] = rt::unbounded<snapshot::UpdateTickMessage>();
  snapshot::UpdateTick tick;
  ASSERT_TRUE(tick.set(std::move(ticks)));
  // Holds `tick` by reference, so the host may be asked for a publish only while this test is
  // running.
  host_->on_request = [&tick] { tick.request(); };
  std::vector<std::size_t> published_rooms;
  auto update_pump = rt::spawn(
      io_.get_executor(),
      snapshot::run_update_pump(
          std::move(tick_queue), clock, []() -> rt::Task<bool> { co_return true; },
          [this, &published_rooms]() -> rt::Task<void> {
            // Notes how many rooms the state holds at the moment of each publish, which shows what
            // that publish covered.
            published_rooms.push_back(with_state([](state::AppState& s) { return s.messages.size(); }));
            co_return;
          }),
      "update pump");
  auto [sender, receiver] = rt::unbounded<ClientEvent>();
  auto events = rt::spawn(
      io_.get_executor(),
      run_client_event_pump(brelk_, std::move(receiver), state::testing::shared_host(host_), messages_),
      "client events");

  // Ten sync batches of fifty rooms each, a batch every 40 ms: a room joined and its last message.
  constexpr int kBatches = 10;
  constexpr int kRoomsPerBatch = 50;
  for (int batch = 0; batch < kBatches; ++batch) {
    for (int n = 0; n < kRoomsPerBatch; ++n) {
      const std::string room = "!r" + std::to_string(batch * kRoomsPerBatch + n) + ":l";
      sender.send(state::AddedToRoomEvent{room});
      sender.send(message(room, "$" + room, "@ann:l"));
    }
    // Batches therefore land at 0, 40, and so on up to 360 ms, and the pump handles each one
    // before the next is sent.
    rt::testing::advance_and_run(clock, io_, 40ms);
  }
  // The loop ends at 400 ms with the third window still open until 470 ms; the extra second lets
  // it publish.
  rt::testing::advance_and_run(clock, io_, 1s);

  // Windows open at the batches of 0, 160 and 320 ms and publish 150 ms later, each with every room
  // that arrived by then; the last shows them all.
  EXPECT_THAT(published_rooms, ElementsAre(4 * kRoomsPerBatch, 8 * kRoomsPerBatch, 10 * kRoomsPerBatch));
  // Two events for each of 500 rooms give 1000 requests, against the three publishes above.
  EXPECT_EQ(host_->requests, 2 * kBatches * kRoomsPerBatch);
  EXPECT_EQ(host_->pushes, 0);
  { auto gone = std::move(sender); }
  rt::testing::run_ready(io_);
  EXPECT_TRUE(events.finished());
  // `tick` still holds the sending end of its queue, so this pump does not run out as the event
  // pump did and has to be stopped.
  update_pump.abort();
  rt::testing::run_ready(io_);
}

TEST(DecodeKey32, AcceptsOnlyPaddedBase64OfThirtyTwoBytes) {
  // White space around the text is cut before the length is checked; counted in, it would break
  // the multiple of four.
  EXPECT_TRUE(decode_key32(" " + key_text(7) + "\n"));
  EXPECT_EQ(decode_key32(key_text(7, 16)).error().message(), "bad key length 16");
  // Its 11 characters are not a multiple of four, so it is refused before any decoding.
  EXPECT_FALSE(decode_key32("not base64!"));
  // The quote inside the second part comes out escaped, so it cannot be taken for the end of that
  // part.
  EXPECT_EQ(json_string_pair("@a:l", "x\"y"), R"(["@a:l","x\"y"])");
}

}  // namespace
}  // namespace brelk::session
