/*
 * Exercises the close-to-tray decision, its one-time notice and the join link filter against real
 * state objects and a fake shell. The tray tests fill the state under its lock, release it, and
 * then call `tell_tray_once`, which takes the lock itself. `TempAppData` gives them a folder of
 * their own for the `tray-told` marker, so what one test marks as told does not silence another.
 */
#include "app/states/main_window.h"

#include <gtest/gtest.h>

#include "app/shell/fake_app_handle.h"
#include "app/states/test_support.h"
#include "core/state/app_files.h"
#include "core/state/test_views.h"

namespace brelk::app {
namespace {

using TrayStub = state::testing::RecordingTray;
using state::testing::VoiceStub;

// Staying needs a tray plus either a call or a signed-in client with the preference on. `told`
// follows `stays` except when the state is busy: the answer is then true, but no notice is shown
// and no marker written, so the notice is still to come.
TEST(CloseToTray, Table) {
  struct Case {
    const char* name;
    bool tray;
    bool client;
    bool voice;
    bool close_to_tray;
    bool busy;
    bool stays;
    bool told;
  };
  const Case cases[] = {
      {"signed in, closeToTray on", true, true, false, true, false, true, true},
      {"signed in, closeToTray off", true, true, false, false, false, false, false},
      {"signed out, outside voice", true, false, false, true, false, false, false},
      {"in a call, closeToTray off", true, false, true, false, false, true, true},
      {"no tray, signed in", false, true, false, true, false, false, false},
      {"no tray, in a call: the process runs on, but nothing to point at", false, false, true, true, false,
       false, false},
      {"state busy", false, false, false, false, true, true, false},
  };
  for (const auto& c : cases) {
    // Created anew for each row; a marker left by an earlier row would suppress the notice that a
    // later one expects.
    testing::TempAppData data;
    FakeAppHandle app;
    auto brelk = state::make_brelk();
    {
      auto state = brelk->try_lock();
      ASSERT_TRUE(state);
      (*state)->tray = c.tray ? std::make_shared<TrayStub>() : nullptr;
      (*state)->client = c.client ? testing::signed_in_client() : nullptr;
      (*state)->voice = c.voice ? std::make_shared<VoiceStub>() : nullptr;
      (*state)->prefs.close_to_tray = c.close_to_tray;
      (*state)->prefs.lang = "en";
    }
    // Holding the lock for the rest of the row makes the `try_lock` inside the tested functions
    // fail. The block above must have ended first, or this lock would fail as well.
    auto held = c.busy ? brelk->try_lock() : std::nullopt;
    EXPECT_EQ(tell_tray_once(app, brelk), c.stays) << c.name;
    EXPECT_EQ(app.notifications.size(), c.told ? 1u : 0u) << c.name;
    EXPECT_EQ(std::filesystem::exists(data.dir() / "tray-told"), c.told) << c.name;
    if (!c.busy) {
      // The exit rule reads the same members: the process runs on in a call even without a tray.
      EXPECT_EQ(exit_prevented(std::nullopt, try_state_view(brelk)),
                c.voice || (c.tray && c.client && c.close_to_tray))
          << c.name;
    } else {
      EXPECT_EQ(try_state_view(brelk), std::nullopt);
    }
  }
}

TEST(CloseToTray, NoticeOnceAcrossRestartsInTheUsersLanguage) {
  // Lives outside the loop, so the marker file outlasts the first run while shell and state are
  // built anew.
  testing::TempAppData data;
  std::vector<std::size_t> shown;
  for (int run = 0; run < 2; ++run) {  // the second run stands for a restart of the program
    FakeAppHandle app;
    auto brelk = state::make_brelk();
    {
      // `close_to_tray` is left at its default; without a call, the expected notice depends on
      // that default being on.
      auto state = brelk->try_lock();
      (*state)->tray = std::make_shared<TrayStub>();
      (*state)->client = testing::signed_in_client();
      (*state)->prefs.lang = "ru";
    }
    EXPECT_TRUE(tell_tray_once(app, brelk));
    // The second close in the same run still stays in the tray but adds no notice. The counts are
    // therefore 1 for the first run and 0 for the second, which finds the marker.
    EXPECT_TRUE(tell_tray_once(app, brelk));
    shown.push_back(app.notifications.size());
    if (run == 0) {
      ASSERT_EQ(app.notifications.size(), 1u);
      EXPECT_EQ(app.notifications[0].title, "Brelk работает в фоне");
      EXPECT_EQ(app.notifications[0].body,
                "Значок — в трее. Выйти: правый щелчок по значку → «Выйти из Brelk».");
    }
  }
  EXPECT_EQ(shown, (std::vector<std::size_t>{1, 0}));
}

// A call without a signed-in client is enough for the notice, and the language `en_US` selects the
// English text.
TEST(CloseToTray, EnglishNotice) {
  testing::TempAppData data;
  FakeAppHandle app;
  auto brelk = state::make_brelk();
  {
    auto state = brelk->try_lock();
    (*state)->tray = std::make_shared<TrayStub>();
    (*state)->voice = std::make_shared<VoiceStub>();
    (*state)->prefs.lang = "en_US";
  }
  EXPECT_TRUE(tell_tray_once(app, brelk));
  ASSERT_EQ(app.notifications.size(), 1u);
  EXPECT_EQ(app.notifications[0].title, "Brelk keeps running");
  EXPECT_EQ(app.notifications[0].body, "It’s in the tray. To quit: right-click the icon → “Quit Brelk”.");
}

// Links pass by holding "join" or a valid short code: `t/AbCd1234` is accepted, `t/short` is not,
// and upper-case `JOIN` on a foreign host does not count.
TEST(JoinLinks, Table) {
  struct Case {
    const char* link;
    bool accepted;
  };
  for (const auto& c :
       {Case{"zorv-brelk://join/abc", true}, Case{"https://join.zorv.org/brelk/join#2.x", true},
        Case{"zorv-brelk://t/AbCd1234", true}, Case{"https://brelk.zorv.org/t/AbCd1234", true},
        Case{"zorv-brelk://t/short", false}, Case{"zorv-brelk://settings", false},
        Case{"https://example.org/JOIN", false}}) {
    FakeAppHandle app;
    JoinLinkSlot slot;
    // A link already waiting shows both outcomes: an accepted link replaces it, an ignored one
    // leaves it in place.
    slot.put("earlier");
    int focused = 0;
    handle_join_link(app, slot, c.link, [&](shell::AppHandle&) { ++focused; });
    EXPECT_EQ(focused, c.accepted ? 1 : 0) << c.link;
    if (c.accepted) {
      ASSERT_EQ(app.emitted.size(), 1u);
      EXPECT_EQ(app.emitted[0].first, "brelk://join-link");
      EXPECT_EQ(app.emitted[0].second, c.link);
      EXPECT_EQ(slot.take(), c.link);
    } else {
      EXPECT_TRUE(app.emitted.empty()) << c.link;
      EXPECT_EQ(slot.take(), "earlier");
    }
    // Whichever link was taken above, the slot must now be empty.
    EXPECT_EQ(slot.take(), std::nullopt);
  }
}

}  // namespace
}  // namespace brelk::app
