/*
 * Checks the splash functions one at a time on a fake application, without an event loop or clock.
 * The fake logs window calls and events and keeps posted tasks until run_posted(), so a delayed
 * close is checked in two steps: first that it was posted, then what it does. StartupFlags carries
 * the state from one call to the next, and main_state_restored decides whether main is restored or
 * just brought to front.
 */
#include "app/update/splash.h"

#include <gtest/gtest.h>

#include "app/update/fake_app.h"

namespace brelk::app {
namespace {

using testing_support::FakeApp;
using Calls = std::vector<std::string>;

// The version key is present with null when a phase has no version; leaving the key out would not
// compare equal.
nlohmann::json phase(const char* name) {
  return {{"phase", name}, {"version", nullptr}};
}

TEST(SplashWindow, IsBuiltOnceThenBroughtToFront) {
  FakeApp app;
  open_splash_window(app);
  EXPECT_EQ(app.last_config.label, "splash");
  EXPECT_EQ(app.last_config.url, "/splash.html");
  EXPECT_EQ(app.last_config.title, "Brelk");
  EXPECT_EQ(app.last_config.width, 300);
  EXPECT_EQ(app.last_config.height, 340);
  EXPECT_FALSE(app.last_config.decorations);
  EXPECT_TRUE(app.last_config.transparent);
  EXPECT_FALSE(app.last_config.resizable);
  EXPECT_TRUE(app.last_config.visible && app.last_config.focus);
  // The window exists now, so the second call adds only "front splash" to the log.
  open_splash_window(app);
  EXPECT_EQ(app.calls, (Calls{"create splash", "front splash"}));
}

TEST(SplashWindow, ABuildFailureIsOnlyLogged) {
  FakeApp app;
  app.fail_create = true;
  open_splash_window(app);
  EXPECT_FALSE(app.has_window("splash"));
  emit_splash(app, "checking", std::nullopt);  // still sent, to no window
  ASSERT_EQ(app.events.size(), 1u);
}

TEST(SplashWindow, PhasesGoToTheSplashOnly) {
  FakeApp app;
  emit_splash(app, "downloading", "0.5.15");
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].first, "splash brelk://splash");
  EXPECT_EQ(app.events[0].second, (nlohmann::json{{"phase", "downloading"}, {"version", "0.5.15"}}));
}

TEST(FinishSplash, ShowsTheMainWindowSendsDoneAndClosesLater) {
  FakeApp app;
  app.windows.insert("splash");
  StartupFlags flags;
  finish_splash(app, flags, false);
  EXPECT_EQ(app.calls, (Calls{"restore main", "front main"}));
  EXPECT_TRUE(flags.main_state_restored);
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].second, phase("done"));
  ASSERT_EQ(app.posted.size(), 1u);
  EXPECT_EQ(app.posted[0].delay, std::chrono::milliseconds(300));
  app.run_posted();
  EXPECT_FALSE(app.has_window("splash"));
  // A second finish is harmless: main again, "done" to no window, nothing to close.
  finish_splash(app, flags, false);
  // "restore main" appears once because the first finish set main_state_restored; later calls only
  // bring main to front.
  EXPECT_EQ(app.calls, (Calls{"restore main", "front main", "close splash", "front main"}));
  EXPECT_TRUE(app.posted.empty());
}

TEST(FinishSplash, StartedHiddenKeepsANeverShownMainWindowHidden) {
  FakeApp app;
  app.windows.insert("splash");
  StartupFlags flags;
  finish_splash(app, flags, true);
  // Main is left alone, but "done" is still sent to the splash.
  EXPECT_EQ(app.calls, Calls{});
  EXPECT_EQ(app.events.size(), 1u);
  flags.main_state_restored = true;  // the user opened it from the tray
  finish_splash(app, flags, true);
  EXPECT_EQ(app.calls, Calls{"front main"});
}

TEST(FinishRule, NeedsReadyConnectingAndNoUpdate) {
  // Bit 0 is ready, bit 1 connecting, bit 2 an update under way. Only 3 (ready and connecting) may
  // act; 7 has both as well but is held back by the update.
  for (int bits = 0; bits < 8; ++bits) {
    FakeApp app;
    StartupFlags flags;
    flags.splash_ui_ready = bits & 1;
    flags.splash_connecting = bits & 2;
    flags.update_in_progress = bits & 4;
    apply_finish_rule(app, flags, false);
    EXPECT_EQ(!app.calls.empty(), bits == 3) << bits;
  }
}

TEST(UpdateSplash, HidesMainThenRestoresIt) {
  FakeApp app;
  StartupFlags flags;
  flags.main_state_restored = true;
  show_update_splash(app, flags);
  EXPECT_TRUE(flags.update_in_progress);
  // The window states are saved first, while main has not been hidden yet.
  EXPECT_EQ(app.calls, (Calls{"save states", "create splash", "hide main"}));
  end_update_splash(app, flags);
  EXPECT_FALSE(flags.update_in_progress);
  // Main was restored before the update, so ending the update splash brings it to front without a
  // second restore.
  EXPECT_EQ(app.calls, (Calls{"save states", "create splash", "hide main", "front main"}));
  EXPECT_EQ(app.events.back().second, phase("done"));
  ASSERT_EQ(app.posted.size(), 1u);
  EXPECT_EQ(app.posted[0].delay, std::chrono::milliseconds(300));
}

TEST(UpdateSplash, NoSaveBeforeTheMainWindowWasShown) {
  FakeApp app;
  StartupFlags flags;
  show_update_splash(app, flags);
  // With main_state_restored unset, "save states" is left out; the other two steps stay the same.
  EXPECT_EQ(app.calls, (Calls{"create splash", "hide main"}));
}

TEST(SplashStart, Table) {
  struct Case {
    bool minimized, no_splash;
    SplashStart expected;
  };
  // The result columns are open_window, set_connecting, set_ui_ready and bring_main_to_front. In
  // the last row both inputs are true: the page counts as ready, but the minimized start still
  // keeps main from coming to front.
  for (const auto& c : std::vector<Case>{{false, false, {true, false, false, false}},
                                         {true, false, {false, true, false, false}},
                                         {false, true, {false, true, true, true}},
                                         {true, true, {false, true, true, false}}}) {
    auto got = splash_start(c.minimized, c.no_splash);
    EXPECT_EQ(got.open_window, c.expected.open_window);
    EXPECT_EQ(got.set_connecting, c.expected.set_connecting);
    EXPECT_EQ(got.set_ui_ready, c.expected.set_ui_ready);
    EXPECT_EQ(got.bring_main_to_front, c.expected.bring_main_to_front);
  }
}

}  // namespace
}  // namespace brelk::app
