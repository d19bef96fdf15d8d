/*
 * Runs pinning and listing against a test homeserver with two clients, alice who acts and bob who
 * writes and checks. Pins reach the code in two ways: sent to the server, or placed in the fake
 * room directory as stored state. Changes are tested without stored state, so they read the
 * server's list, while listing is tested through the directory, the only source it uses.
 */
#include "core/chat/pins.h"

#include "core/chat/test_support.h"

namespace brelk::chat {
namespace {

using nlohmann::json;

class PinsTest : public testing::ChatWorld {
 protected:
  std::string say(matrix::Client& who, const std::string& text) {
    json content = {{"msgtype", "m.text"}, {"body", text}};
    auto sent = run(who.send_event(room_, "m.room.message", content));
    EXPECT_TRUE(sent) << sent.error().chain_text();
    return sent.value_or("");
  }
  // The pinned list as bob reads it from the server.
  std::vector<std::string> pins_on_server() {
    auto state = run(bob_->get_state(room_, "m.room.pinned_events", ""));
    EXPECT_TRUE(state);
    return state && *state ? (**state)["pinned"].get<std::vector<std::string>>() : std::vector<std::string>{};
  }
  // Each accepted state send makes a new event, so an unchanged id shows that nothing was sent.
  std::string pins_event_id() {
    return server_.with_world([&](homeserver::World& world) {
      const json* event = world.state_event(room_, "m.room.pinned_events", "");
      return event ? event->value("event_id", "") : std::string();
    });
  }
  // Stores a whole event with its "content", as the directory gives it, and leaves the server's
  // list alone.
  void hold_pins(std::vector<std::string> ids) {
    rooms_->state[{room_, "m.room.pinned_events", ""}] = {{"content", {{"pinned", std::move(ids)}}}};
  }
};

TEST_F(PinsTest, PinAndUnpinSendTheWholeListOnlyWhenItChanges) {
  const std::string a = say(*bob_, "first");
  const std::string b = say(*bob_, "second");
  ASSERT_TRUE(run(pin_message(env_, room_, a, true)));  // no state yet: 404 reads as empty
  EXPECT_EQ(pins_on_server(), std::vector<std::string>{a});
  const std::string sent_once = pins_event_id();

  EXPECT_EQ(run(set_event_pinned(alice_, rooms_, room_, a, true)), false);
  EXPECT_EQ(pins_event_id(), sent_once);
  EXPECT_TRUE(run(pin_message(env_, room_, a, true)));  // still publishes
  // The two `pin_message` calls published; the direct `set_event_pinned` call between them did
  // not.
  EXPECT_EQ(updates_->count(), 2);

  // A list with a doubled id shows that unpinning removes the first entry only and keeps the order
  // of the rest.
  ASSERT_TRUE(run(alice_->send_state(room_, "m.room.pinned_events", "", json{{"pinned", {a, b, a}}})));
  EXPECT_EQ(run(set_event_pinned(alice_, rooms_, room_, a, false)), true);
  EXPECT_EQ(pins_on_server(), (std::vector<std::string>{b, a}));
  EXPECT_EQ(run(set_event_pinned(alice_, rooms_, room_, "$absent", false)), false);
  EXPECT_EQ(pins_on_server(), (std::vector<std::string>{b, a}));
}

TEST_F(PinsTest, FailuresNameTheirCause) {
  EXPECT_EQ(run(pin_message(env_, "general", "$e", true)).error().message(),
            "leading sigil is incorrect or missing");
  EXPECT_EQ(run(pin_message(env_, "!unknown:localhost", "$e", true)).error().message(),
            "unknown room !unknown:localhost");
  EXPECT_EQ(run(pin_message(env_, room_, "e", true)).error().message(), "bad event id");
  // Nothing is stored for the room, so the read of the current list is the first request to meet
  // this fault, and the error carries the "pin" context.
  server_.add_fault(homeserver::Fault{.kind = homeserver::Fault::Kind::status,
                                      .path_contains = "/state/m.room.pinned_events",
                                      .status = 403,
                                      .errcode = "M_FORBIDDEN"});
  auto refused = run(pin_message(env_, room_, "$e", true));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("pin: ")) << refused.error().message();
  // None of the four failures may publish an update.
  EXPECT_EQ(updates_->count(), 0);
}

TEST_F(PinsTest, ListsTheNewestFiftyWithPlaceholdersAndCachedChanges) {
  const std::string kept = say(*bob_, "original words");
  const std::string edited = say(*bob_, "typo");
  std::vector<std::string> ids;
  // With the three ids added below the list has 60 entries. The newest 50 reach back to
  // $missing10, and the bad id among them takes a place without being listed, which leaves 49.
  for (int i = 0; i < 57; ++i) {
    ids.push_back("$missing" + std::to_string(i));
  }
  ids.push_back("not-an-id");
  ids.push_back(edited);
  ids.push_back(kept);
  hold_pins(ids);
  // One message has a newer copy in the cache, the other only a waiting edit, so both ways of
  // updating a fetched record are covered.
  with_state([&](state::AppState& state) {
    state.messages[room_].push_back(
        {.id = kept, .author = "@bob:localhost", .text = "edited words", .edited_ts = 5});
    state.pending_edits[room_][{edited, "@bob:localhost"}] = {10, "fixed"};
    return 0;
  });

  auto listed = run(list_pins(env_, room_));
  ASSERT_TRUE(listed) << listed.error().chain_text();
  ASSERT_EQ(listed->size(), 49u);  // 50 taken, the bad id skipped
  EXPECT_EQ((*listed)[0]["id"], kept);
  EXPECT_EQ((*listed)[0]["text"], "edited words");
  EXPECT_EQ((*listed)[0]["edited"], true);
  EXPECT_EQ((*listed)[1]["id"], edited);
  EXPECT_EQ((*listed)[1]["text"], "fixed");
  EXPECT_EQ((*listed)[2]["id"], "$missing56");
  EXPECT_EQ((*listed)[2]["deleted"], true);
  EXPECT_EQ((*listed)[2]["text"], "");
  EXPECT_EQ(listed->back()["id"], "$missing10");
  // Bob was not in the user cache before; listing his messages adds a stub for him.
  EXPECT_TRUE(with_state([](state::AppState& state) { return state.profiles.contains("@bob:localhost"); }));
}

TEST_F(PinsTest, ListingReadsOnlyTheStoredListAndRepeatsDoubles) {
  // With no stored list the answer is an empty array and not an error.
  EXPECT_EQ(run(list_pins(env_, room_)), json::array());
  const std::string a = say(*bob_, "twice");
  // The same id pinned twice is fetched and listed twice, since doubles are not merged.
  hold_pins({a, a});
  auto listed = run(list_pins(env_, room_));
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[1]["text"], "twice");
  EXPECT_EQ(run(list_pins(env_, "!unknown:localhost")).error().message(), "unknown room !unknown:localhost");
  EXPECT_EQ(run(list_pins(env_, "unknown")).error().message(), "leading sigil is incorrect or missing");
}

TEST(PinsToList, NewestFirstAtMostFifty) {
  std::vector<std::string> pinned;
  // Ten more than the limit, so $0 to $9 have to fall away as the oldest.
  for (int i = 0; i < 60; ++i) {
    pinned.push_back("$" + std::to_string(i));
  }
  auto listed = pins_to_list(pinned);
  ASSERT_EQ(listed.size(), kPinsListed);
  EXPECT_EQ(listed.front(), "$59");
  EXPECT_EQ(listed.back(), "$10");
}

}  // namespace
}  // namespace brelk::chat
