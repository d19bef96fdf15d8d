/*
 * Feeds messages to the handler against a fake host, fake rooms and a virtual clock, then checks
 * the cache, the unread counters and what the user was shown. The fixture starts with an existing
 * but hidden window and a session one minute old, so an ordinary message counts and leads to a
 * desktop notification. Each test changes only the state its case depends on. Recorded
 * notifications and notices pile up within a test, so checks look at the last one or at a
 * difference in size.
 */
#include "core/chat/new_messages.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "app/shell/fake_app_handle.h"
#include "core/chat/test_support.h"

namespace brelk::chat {
namespace {

using records::Level;
using testing::FakeRooms;
using testing::RecordingApp;
using testing::TestHost;
using testing::UpdateCounter;

constexpr std::uint64_t kNow = 1'700'000'000'000;
const std::string kMe = "@mira:hs";
const std::string kRoom = "!chan:hs";

class NewMessagesTest : public ::testing::Test {
 protected:
  // The session starts 60 s before the clock's time and messages are dated 1 s before it, well
  // inside the session. The client only has to be non-null, because room names and direct chats
  // are not looked up without one.
  NewMessagesTest() {
    env_ = std::make_shared<Env>(
        state::make_brelk(), io_.get_executor(), clock_, state::testing::shared_host(host_),
        std::make_shared<testing::FakeRoomSource>(rooms_), std::make_shared<testing::FakeNeighbours>());
    state_.client = std::make_shared<matrix::Client>(nullptr, "http://unused");
    state_.session_started_ms = kNow - 60'000;
    state_.profiles["@ann:hs"] = {.id = "@ann:hs", .name = "Ann"};
    rooms_->known = {kRoom, "!dm:hs"};
    rooms_->direct = {"!dm:hs"};
    rooms_->names[kRoom] = "general";
    host_->window_exists = true;
  }

  // The default id suits one message per room; a second one needs its own id, or it is taken for a
  // duplicate and ignored.
  IncomingMessage message(std::string text, std::string room = kRoom, std::string id = "$1") {
    IncomingMessage m;
    m.room = std::move(room);
    m.event_id = std::move(id);
    m.sender = "@ann:hs";
    m.text = std::move(text);
    m.ts = kNow - 1000;
    return m;
  }

  bool handle(const IncomingMessage& m) { return notify_new_message(*env_, state_, kMe, m); }

  std::vector<std::string> notices() {
    std::vector<std::string> codes;
    for (const auto& [name, payload] : app_.events("brelk://notice")) {
      codes.push_back(payload["code"]);
    }
    return codes;
  }

  // The order of these members matters: `host_` is built from `app_` and `updates_`, so both have
  // to be declared before it. `env_` is filled in the constructor body, when the clock, the rooms
  // and the io context exist.
  RecordingApp app_;
  rt::VirtualClock clock_{std::chrono::system_clock::time_point(std::chrono::milliseconds(kNow))};
  std::shared_ptr<UpdateCounter> updates_ = std::make_shared<UpdateCounter>();
  std::shared_ptr<TestHost> host_ = std::make_shared<TestHost>(app_, updates_);
  std::shared_ptr<FakeRooms> rooms_ = std::make_shared<FakeRooms>();
  boost::asio::io_context io_;
  EnvPtr env_;
  state::AppState state_;
};

TEST_F(NewMessagesTest, OwnEchoDropsTheOutboxItemWithoutCountingOrNotifying) {
  // Two items wait, so the test can tell the removal of the matching one from a cleared outbox.
  state_.outbox.emplace_back().id = "brelk1";
  state_.outbox.emplace_back().id = "brelk2";
  auto echo = message("mine");
  echo.sender = kMe;
  echo.transaction_id = "brelk1";
  EXPECT_TRUE(handle(echo));
  ASSERT_EQ(state_.outbox.size(), 1u);
  EXPECT_EQ(state_.outbox[0].id, "brelk2");
  EXPECT_EQ(state_.messages[kRoom].size(), 1u);
  EXPECT_TRUE(state_.unread.empty());
  EXPECT_TRUE(app_.shown().empty());
}

TEST_F(NewMessagesTest, TheSameMessageTwiceIsCachedOnce) {
  EXPECT_TRUE(handle(message("hi")));
  EXPECT_FALSE(handle(message("hi")));
  EXPECT_EQ(state_.messages[kRoom].size(), 1u);
  EXPECT_EQ(state_.unread[kRoom].count, 1u);
}

// The message names the user both in its text and in its mention list, yet filling a placeholder
// sets no ping, adds no unread and shows nothing. The edit at 500 wins over the pending one at
// 400, and the pending one is used up all the same.
TEST_F(NewMessagesTest, PlaceholderReplacedKeepsTheNewerEditAndRaisesNothing) {
  state::MessageRecord placeholder{
      .id = "$1", .author = "@ann:hs", .ts = kNow - 1000, .decryption = state::Decryption::waiting};
  state::apply_message_edit(placeholder, 500, "edited while hidden");
  state_.messages[kRoom].push_back(placeholder);
  state_.pending_edits[kRoom][{"$1", "@ann:hs"}] = {400, "older pending edit"};
  auto m = message("@mira real text");
  m.mentions = {kMe};
  EXPECT_TRUE(handle(m));
  const state::MessageRecord& replaced = state_.messages[kRoom][0];
  EXPECT_EQ(replaced.text, "edited while hidden");
  EXPECT_EQ(replaced.decryption, state::Decryption::clear);
  EXPECT_FALSE(replaced.ping);
  EXPECT_TRUE(state_.pending_edits.empty());
  EXPECT_TRUE(state_.unread.empty());
  EXPECT_TRUE(app_.shown().empty());
}

TEST_F(NewMessagesTest, CountsMentionsAndNotifiesByRule) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> mentions;
    std::optional<records::Rule> rule;
    bool mentions_only;
    std::string room;
    std::uint32_t count, mention;
    bool notified;
  };
  // This mute ends one hour after the clock's time, so it is in force for each case that uses it.
  const records::Rule muted_all{Level::all, false, kNow + 3'600'000};
  const records::Rule nothing{Level::nothing, false, 0};
  const records::Rule suppress{Level::all, true, 0};
  // The two counts are expected unread and mentions, and the last value says whether a desktop
  // notification appears. The suppressed @everyone row shows the difference: it still alerts as
  // plain text at level all, but its mention count stays 0.
  const std::vector<Case> cases = {
      {"explicit mention passes a mute", "hello", {kMe}, muted_all, false, kRoom, 1, 1, true},
      {"text mention passes a mute", "hey mira", {}, muted_all, false, kRoom, 1, 1, true},
      {"plain text in a muted room", "hello", {}, muted_all, false, kRoom, 1, 0, false},
      {"level nothing silences a mention", "hey @mira", {kMe}, nothing, false, kRoom, 1, 0, false},
      {"suppressed everyone", "@everyone look", {}, suppress, false, kRoom, 1, 0, true},
      {"everyone", "@everyone look", {}, std::nullopt, true, kRoom, 1, 1, true},
      {"mentions only in a channel", "hello", {}, std::nullopt, true, kRoom, 1, 0, false},
      {"mentions only in a direct chat", "hello", {}, std::nullopt, true, "!dm:hs", 1, 0, true},
  };
  for (const auto& c : cases) {
    state_.unread.clear();
    // Each case sends id $1, so without emptying the cache the later ones in the same room would
    // return false as duplicates.
    state_.messages.clear();
    state_.notify_rules.clear();
    if (c.rule) {
      state_.notify_rules[c.room] = *c.rule;
    }
    state_.prefs.mentions_only = c.mentions_only;
    // Notifications from earlier cases are still recorded, so only the growth since this point
    // belongs to the case.
    const auto before = app_.shown().size();
    auto m = message(c.text, c.room);
    m.mentions = c.mentions;
    EXPECT_TRUE(handle(m)) << c.name;
    EXPECT_EQ(state_.unread[c.room].count, c.count) << c.name;
    EXPECT_EQ(state_.unread[c.room].mentions, c.mention) << c.name;
    EXPECT_EQ(app_.shown().size() - before, c.notified ? 1u : 0u) << c.name;
  }
  // One badge update per counted message, also for the cases that stay silent.
  EXPECT_EQ(host_->badges, 8);
}

TEST_F(NewMessagesTest, DesktopNotificationTitleBodyAndSound) {
  auto m = message("see ||the ending||   now");
  EXPECT_TRUE(handle(m));
  auto shown = app_.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Ann · #general");
  // An inline spoiler of ten characters shows five mask characters, never its words.
  EXPECT_EQ(shown[0].body, "see ⠟⠵⠣⠞⠫ now");
  EXPECT_EQ(shown[0].extra["room"], kRoom);
  EXPECT_EQ(notices(), std::vector<std::string>{"message_sound"});

  // A direct chat leaves the room out of the title, and the file name loses its spoiler prefix.
  auto dm = message("private", "!dm:hs", "$2");
  dm.file = records::FileMeta{"SPOILER_cat.png", 3, "image/png", "image", nullptr};
  handle(dm);
  EXPECT_EQ(app_.shown().back().title, "Ann");
  EXPECT_EQ(app_.shown().back().body, "📎 cat.png");

  auto sticker = message("", kRoom, "$3");
  sticker.file = records::FileMeta{"s.webp", 3, "image/webp", "image", json{{"sticker", true}}};
  handle(sticker);
  EXPECT_EQ(app_.shown().back().body, "🏷 Sticker");
  state_.prefs.lang = "ru";
  // With previews off the message text must not appear; the generic wording follows the chosen
  // language.
  state_.prefs.preview = false;
  handle(message("hidden", kRoom, "$4"));
  EXPECT_EQ(app_.shown().back().body, "Новое сообщение");
}

// Naming the sender only reads the user cache: what was made of it (the snapshot's users) stays.
TEST_F(NewMessagesTest, NamingTheSenderWritesNothingToTheUserCache) {
  // The revision changes with writes to the user cache, so an equal value afterwards shows that
  // the name was only looked up.
  const std::uint64_t before = state_.profiles.revision();
  EXPECT_TRUE(handle(message("hello")));
  ASSERT_EQ(app_.shown().size(), 1u);
  EXPECT_EQ(app_.shown()[0].title, "Ann · #general");
  EXPECT_EQ(state_.profiles.revision(), before);
}

TEST_F(NewMessagesTest, WhereTheUserLooksDecidesHowTheyAreTold) {
  host_->window_shown = true;
  state_.window_focused = true;
  state_.open_room = kRoom;
  // The room is open in a shown and focused window, so the message counts as read at once.
  handle(message("in view"));
  EXPECT_TRUE(state_.unread.empty());

  state_.open_room = "!other:hs";
  handle(message("elsewhere", kRoom, "$2"));
  EXPECT_TRUE(app_.shown().empty());
  auto events = app_.events("brelk://notice");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second["args"],
            json({{"room", kRoom}, {"who", "Ann"}, {"place", "general"}, {"mention", false}}));

  // The focus flag stays set on purpose: a hidden window is not treated as focused. The count is 2
  // because the first message was seen in view and never counted.
  host_->window_shown = false;
  state_.prefs.desktop = false;
  handle(message("minimized, desktop off", kRoom, "$3"));
  EXPECT_TRUE(app_.shown().empty());
  EXPECT_EQ(state_.unread[kRoom].count, 2u);

  state_.prefs.desktop = true;
  state_.prefs.dnd = true;
  handle(message("do not disturb", kRoom, "$4"));
  EXPECT_TRUE(app_.shown().empty());
}

TEST_F(NewMessagesTest, OldMessagesAreCountedButNotNotifiedAndOlderOnesNotEvenCounted) {
  // The session start moves back ten minutes; otherwise a message 121 s old would fall before the
  // session and not be counted.
  state_.session_started_ms = kNow - 600'000;
  auto old = message("two minutes ago");
  old.ts = kNow - 121'000;
  handle(old);
  EXPECT_EQ(state_.unread[kRoom].count, 1u);
  EXPECT_TRUE(app_.shown().empty());

  auto before_session = message("before the session", kRoom, "$2");
  // One millisecond beyond the 5000 ms grace: the message is still cached, which makes two
  // records, but the unread count stays at 1.
  before_session.ts = state_.session_started_ms - 5'001;
  handle(before_session);
  EXPECT_EQ(state_.unread[kRoom].count, 1u);
  EXPECT_EQ(state_.messages[kRoom].size(), 2u);
}

TEST_F(NewMessagesTest, CacheIsTrimmedTo300OrTo3000ForTheOpenRoom) {
  state_.session_started_ms = kNow * 2;  // nothing counts: only the cache matters here
  // The 301st message pushes out $0, so $1 becomes the first record and exactly one trim is
  // recorded.
  for (int i = 0; i < 301; ++i) {
    auto m = message("m", kRoom, "$" + std::to_string(i));
    m.ts = 1000 + static_cast<std::uint64_t>(i);
    handle(m);
  }
  ASSERT_EQ(state_.messages[kRoom].size(), 300u);
  EXPECT_EQ(state_.messages[kRoom].front().id, "$1");
  EXPECT_EQ(state_.history_epochs[kRoom], 1u);

  state_.open_room = "!open:hs";
  // 320 is over the limit of a closed room and under that of the open one, so nothing may be
  // dropped.
  for (int i = 0; i < 320; ++i) {
    handle(message("m", "!open:hs", "$o" + std::to_string(i)));
  }
  EXPECT_EQ(state_.messages["!open:hs"].size(), 320u);
}

TEST_F(NewMessagesTest, AddedToRoomTellsTheUiAndTheDesktopWhileHidden) {
  notify_added_to_room(*env_, state_, kRoom);
  auto events = app_.events("brelk://notice");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, json({{"code", "invited"}, {"args", {{"room", kRoom}, {"name", "general"}}}}));
  ASSERT_EQ(app_.shown().size(), 1u);
  EXPECT_EQ(app_.shown()[0].title, "You were added in Brelk");
  EXPECT_EQ(app_.shown()[0].body, "“general” is now in your list.");
  // With the window shown only the notice goes out, and an unknown room gives it an empty name.
  host_->window_shown = true;
  notify_added_to_room(*env_, state_, "!unknown:hs");
  EXPECT_EQ(app_.shown().size(), 1u);
  EXPECT_EQ(app_.events("brelk://notice").back().second["args"]["name"], "");
}

}  // namespace
}  // namespace brelk::chat
