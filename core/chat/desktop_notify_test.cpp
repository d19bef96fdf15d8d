/*
 * Checks the path of a room id from a shown notification through a click to the UI, and the
 * language choice next to it. A recording app stands in for the desktop, so the tests read back
 * what was shown, focused and emitted. Coroutines run on the fixture's own io_context, driven by
 * the test thread.
 */
#include "core/chat/desktop_notify.h"

#include <gtest/gtest.h>

#include "base/runtime/test_support.h"
#include "core/chat/test_support.h"

namespace brelk::chat {
namespace {

class DesktopNotifyTest : public ::testing::Test {
 protected:
  // Runs after all members are built; env_ takes its parts from brelk_, io_ and host_, so it is
  // declared after them and destroyed first.
  DesktopNotifyTest() {
    env_ = std::make_shared<Env>(
        brelk_, io_.get_executor(), rt::real_clock(), state::testing::shared_host(host_),
        std::make_shared<testing::FakeRoomSource>(nullptr), std::make_shared<testing::FakeNeighbours>());
  }

  void run(rt::Task<void> task) {
    // The wrapper turns a task without a result into one that yields true, so a task that did not
    // finish shows up as a failed check.
    auto done = rt::testing::run_to_end(io_, [](rt::Task<void> inner) -> rt::Task<bool> {
      co_await std::move(inner);
      co_return true;
    }(std::move(task)));
    EXPECT_TRUE(done);
  }

  testing::RecordingApp app_;
  std::shared_ptr<testing::TestHost> host_ =
      std::make_shared<testing::TestHost>(app_, std::make_shared<testing::UpdateCounter>());
  boost::asio::io_context io_;
  state::Brelk brelk_ = state::make_brelk();
  EnvPtr env_;
};

TEST_F(DesktopNotifyTest, TheRoomTravelsAsExtraDataOnlyWhenGiven) {
  show_desktop_notification(*env_, "t", "b", std::string("!r:hs"));
  show_desktop_notification(*env_, "t", "b", std::nullopt);
  auto shown = app_.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].extra, json({{"room", "!r:hs"}}));
  EXPECT_EQ(shown[1].extra, json::object());
  // Equal text must still give separate ids.
  EXPECT_NE(shown[0].id, shown[1].id);
  EXPECT_EQ(notification_room(shown[0].extra), "!r:hs");
  EXPECT_EQ(notification_room(shown[1].extra), std::nullopt);
  EXPECT_EQ(notification_room(json{{"room", 5}}), std::nullopt);
  EXPECT_EQ(notification_click_line(notification_room(shown[0].extra)), "brelk: notification clicked (room)");
  EXPECT_EQ(notification_click_line(notification_room(json{{"room", 5}})),
            "brelk: notification clicked (no room)");
}

TEST_F(DesktopNotifyTest, ClicksKeepTheLastRoomUntilTheUiTakesIt) {
  run(open_room_from_notification(env_, std::string("!a:hs")));
  run(open_room_from_notification(env_, std::string("!b:hs")));
  run(open_room_from_notification(env_, std::nullopt));
  // Three clicks focus the window three times, but just two named a room, so two events follow.
  // The last click leaves "!b:hs" pending.
  EXPECT_EQ(host_->focused.load(), 3);
  auto opened = app_.events("brelk://open-room");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].second, "!b:hs");
  // The outer optional comes from run_to_end, the inner one is the room, hence the dereference
  // below.
  auto take = [this] {
    return rt::testing::run_to_end(io_, [](state::Brelk brelk) -> rt::Task<std::optional<std::string>> {
      auto state = co_await brelk->lock();
      co_return take_open_room(*state);
    }(brelk_));
  };
  EXPECT_EQ(*take(), "!b:hs");
  EXPECT_EQ(*take(), std::nullopt);
}

TEST_F(DesktopNotifyTest, RussianOnlyForExactlyRu) {
  state::AppState state;
  for (const auto& [lang, ru] : std::vector<std::pair<std::string, bool>>{
           {"ru", true}, {"RU", false}, {"ru-RU", false}, {"en", false}, {"", false}}) {
    state.prefs.lang = lang;
    EXPECT_EQ(localized(state, "en", "ru"), ru ? "ru" : "en") << lang;
  }
}

}  // namespace
}  // namespace brelk::chat
