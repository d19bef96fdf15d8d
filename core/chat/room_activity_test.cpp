/*
 * Checks read receipts, reports, the viewed room and typing notices, first as plain rules on
 * hand-made values and then as commands run against a homeserver double. The fixture tests prepare
 * the app state or the room store, run a command as alice, and look at its result, the changed
 * state or the server's request log. Time is passed in or advanced by hand, so the throttle's
 * limits are reached without waiting.
 */
#include "core/chat/room_activity.h"

#include "core/chat/test_support.h"

namespace brelk::chat {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

TEST(ReadByUsers, AtOrAfterTheMessageAndNeverTheUserThemself) {
  const std::map<std::string, std::uint64_t> receipts = {
      {"@ann:hs", 100}, {"@bob:hs", 99}, {"@me:hs", 500}, {"@cat:hs", 101}};
  // With the message at 100, ann's receipt at 100 counts because the limit is inclusive, bob's at
  // 99 does not, and the own user's at 500 is dropped by name. The result follows the map's key
  // order, so the expected list is sorted by user id.
  EXPECT_EQ(read_by_users(receipts, 100, "@me:hs"), (std::vector<std::string>{"@ann:hs", "@cat:hs"}));
  EXPECT_EQ(read_by_users(receipts, 100, ""), (std::vector<std::string>{"@ann:hs", "@cat:hs", "@me:hs"}));
  EXPECT_TRUE(read_by_users({}, 0, "@me:hs").empty());
}

TEST(ReportReason, TrimmedAndCutByCharacters) {
  // Whitespace alone leaves nothing after trimming, which gives no reason at all rather than an
  // empty one.
  EXPECT_EQ(report_reason("   \n"), std::nullopt);
  EXPECT_EQ(report_reason("  spam  "), "spam");
  std::string long_reason;
  for (int i = 0; i < 1500; ++i) {
    long_reason += "😀";
  }
  const auto kept = report_reason(long_reason);
  ASSERT_TRUE(kept);
  // size() counts bytes and this emoji takes four in UTF-8, so 1500 emoji (6000 bytes) shrink to
  // 1000 characters in 4000 bytes. A limit counted in bytes would give a different size.
  EXPECT_EQ(kept->size(), 1000u * 4);
}

TEST(TypingThrottleRule, RepeatsAfterThreeSecondsAndStopsWithinFour) {
  TypingThrottle throttle;
  auto client = std::make_shared<matrix::Client>(nullptr, "http://x");
  const rt::Clock::TimePoint t0{};
  EXPECT_TRUE(throttle.should_send(client, "!r", true, t0));
  EXPECT_FALSE(throttle.should_send(client, "!r", true, t0 + 2s));
  // A gap of exactly 3 s is still too short; it must be longer, so 3 s is refused and 3.5 s
  // passes.
  EXPECT_FALSE(throttle.should_send(client, "!r", true, t0 + 3s));
  EXPECT_TRUE(throttle.should_send(client, "!r", true, t0 + 3500ms));
  // This stop comes 0.5 s after the notice at 3.5 s, inside the 4 s limit, and makes the throttle
  // forget the room. That is why the typing notice at 5 s passes although only 1.5 s have gone by
  // since the last one.
  EXPECT_TRUE(throttle.should_send(client, "!r", false, t0 + 4s));
  EXPECT_FALSE(throttle.should_send(client, "!r", false, t0 + 4s));  // already stopped
  EXPECT_TRUE(throttle.should_send(client, "!r", true, t0 + 5s));
  EXPECT_FALSE(throttle.should_send(client, "!r", false, t0 + 15s));  // too late: the server let it lapse
  // Only 2 s after the notice at 5 s, so it is refused. It would pass if the late stop at 15 s had
  // erased the recorded time.
  EXPECT_FALSE(throttle.should_send(client, "!r", true, t0 + 7s));    // the time is kept
  EXPECT_TRUE(throttle.should_send(client, "!other", true, t0 + 7s));
  auto next_session = std::make_shared<matrix::Client>(nullptr, "http://x");
  // The first client is still alive here, so the two are distinct owners, and the time recorded
  // for the first one does not hold back the second.
  EXPECT_TRUE(throttle.should_send(next_session, "!r", true, t0 + 7s));
}

class RoomActivityTest : public testing::ChatWorld {
 protected:
  // Counts the request log lines containing `part`, which lets a test prove that a command sent
  // nothing by comparing counts.
  int requests(std::string_view part) {
    auto log = server_.request_log();
    return static_cast<int>(std::ranges::count_if(
        log, [&](const std::string& line) { return line.find(part) != std::string::npos; }));
  }
  // Bob sends the text through the server and the event id comes back. The check is an EXPECT
  // because gtest's ASSERT macros need a function that returns void.
  std::string say(const std::string& text) {
    json content = {{"msgtype", "m.text"}, {"body", text}};
    auto sent = run(bob_->send_event(room_, "m.room.message", content));
    EXPECT_TRUE(sent);
    return sent.value_or("");
  }
};

TEST_F(RoomActivityTest, ReadByAnswersFromTheCache) {
  with_state([&](state::AppState& state) {
    state.messages[room_] = {{.id = "$m", .author = "@bob:localhost", .text = "x", .ts = 100}};
    return 0;
  });
  // A cached message nobody has a receipt for is a success with an empty list, unlike the "no
  // message" errors below.
  EXPECT_EQ(run(read_by(env_, room_, "$m")), std::vector<std::string>{});
  with_state([&](state::AppState& state) {
    state.read_by[room_] = {{"@alice:localhost", 200}, {"@bob:localhost", 100}, {"@cat:localhost", 50}};
    return 0;
  });
  // The message is at 100: alice is left out as the own user despite her 200, cat's 50 is too
  // early, and bob's 100 counts even though he wrote the message.
  EXPECT_EQ(run(read_by(env_, room_, "$m")), std::vector<std::string>{"@bob:localhost"});
  EXPECT_EQ(run(read_by(env_, room_, "$old")).error().message(), "no message");
  // The lookup is per room, so an id cached in one room is not found under another.
  EXPECT_EQ(run(read_by(env_, "!other:localhost", "$m")).error().message(), "no message");
}

TEST_F(RoomActivityTest, AReportReachesTheServerWithItsReason) {
  const std::string bad = say("buy pills");
  ASSERT_TRUE(run(report_message(env_, room_, bad, "  spam  ")));
  ASSERT_TRUE(run(report_message(env_, room_, bad, "   ")));
  auto reports = server_.with_world([](homeserver::World& world) { return world.reports(); });
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].reporter, "@alice:localhost");
  EXPECT_EQ(reports[0].event_id, bad);
  EXPECT_EQ(reports[0].reason, json("spam"));
  EXPECT_EQ(reports[1].reason, std::nullopt);

  EXPECT_EQ(run(report_message(env_, room_, "bad", "x")).error().message(),
            "leading sigil is incorrect or missing");
  EXPECT_EQ(run(report_message(env_, "!unknown:localhost", bad, "x")).error().message(),
            "unknown room !unknown:localhost");
  EXPECT_FALSE(run(report_message(env_, room_, "$absent", "x")));  // the server's refusal
  rooms_->memberships[room_] = "leave";
  // The count is taken after the membership changes and must not move, which shows that the
  // refusal happens locally, before a request goes out.
  const int before = requests("/report/");
  EXPECT_EQ(run(report_message(env_, room_, bad, "x")).error().message(),
            "wrong room state: expected Joined");
  EXPECT_EQ(requests("/report/"), before);
}

TEST_F(RoomActivityTest, ViewKeepsTheUnreadHoldOnlyForItsRoom) {
  with_state([&](state::AppState& state) {
    state.keep_unread = room_;
    return 0;
  });
  run(view_room(env_, room_, false));
  EXPECT_TRUE(with_state([&](state::AppState& state) {
    return state.keep_unread == room_ && state.open_room == room_ && !state.window_focused;
  }));
  // The empty room stands for no room on screen, so it ends the hold and leaves `open_room` unset
  // instead of holding an empty id.
  run(view_room(env_, std::string(), true));
  EXPECT_TRUE(with_state([&](state::AppState& state) {
    return !state.keep_unread && !state.open_room && state.window_focused;
  }));
  EXPECT_EQ(host_->badges.load(), 2);
}

TEST_F(RoomActivityTest, TypingReachesBobAndIsThrottledOnTheClock) {
  auto throttle = std::make_shared<TypingThrottle>();
  ASSERT_TRUE(run(send_typing(env_, throttle, room_, true)));
  clock_.advance(2s);
  // A throttled notice still reports success, so the result does not tell whether a request was
  // sent; the log count staying at 1 does.
  ASSERT_TRUE(run(send_typing(env_, throttle, room_, true)));
  EXPECT_EQ(requests("/typing/"), 1);

  auto synced = run(bob_->sync({}));
  ASSERT_TRUE(synced);
  bool seen = false;
  for (const auto& event : (*synced)["rooms"]["join"][room_]["ephemeral"]["events"]) {
    seen |= event["type"] == "m.typing" && event["content"]["user_ids"] == json::array({"@alice:localhost"});
  }
  EXPECT_TRUE(seen) << synced->dump();

  // Now 3.5 s after the first notice, typing goes out again as request 2 and the stop right after
  // it as request 3. The second stop finds no recorded notice and is dropped.
  clock_.advance(1500ms);
  ASSERT_TRUE(run(send_typing(env_, throttle, room_, true)));
  ASSERT_TRUE(run(send_typing(env_, throttle, room_, false)));
  ASSERT_TRUE(run(send_typing(env_, throttle, room_, false)));
  EXPECT_EQ(requests("/typing/"), 3);

  // The stop above cleared the recorded time, so the throttle does not swallow this call and the
  // membership error comes through with its "typing: " prefix. The unknown room below fails
  // without that prefix.
  rooms_->memberships[room_] = "invite";
  auto refused = run(send_typing(env_, throttle, room_, true));
  EXPECT_EQ(refused.error().message(), "typing: wrong room state: expected Joined");
  EXPECT_EQ(run(send_typing(env_, throttle, "!unknown:localhost", true)).error().message(),
            "unknown room !unknown:localhost");
}

}  // namespace
}  // namespace brelk::chat
