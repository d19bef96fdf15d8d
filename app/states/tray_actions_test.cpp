/*
 * Checks the tray from both ends: what each menu choice does to the state, the call and the shell,
 * and how the tray is set up and drawn. Fakes for the voice session, the way out of a call and the
 * autostart store count or keep what they are asked, and the fake shell collects events in one
 * ordered list. Choices run to their end on a local event loop, so results can be read right after
 * each one.
 */
#include "app/states/tray_actions.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "app/shell/fake_app_handle.h"
#include "app/states/shell_tray.h"
#include "app/states/test_support.h"
#include "app/states/tray_menu.h"
#include "base/runtime/runtime.h"
#include "base/runtime/test_support.h"
#include "core/state/notify_prefs_file.h"
#include "core/state/test_views.h"

namespace brelk::app {
namespace {

using nlohmann::json;

using state::testing::RecordingTray;

// Counts what the tray asks of a call. `shares` is set by the test and returned as the number of
// stopped shares; stopping does not reset it.
class FakeVoice final : public state::VoiceSessionHandle {
 public:
  void set_muted(bool muted) override { muted_calls.push_back(muted); }
  rt::Task<void> leave() override {
    ++left;
    co_return;
  }
  rt::Task<std::size_t> stop_screen_shares() override {
    ++stopped;
    co_return shares;
  }
  std::size_t shares = 0;
  std::vector<bool> muted_calls;
  int left = 0;
  int stopped = 0;
};

// Stands for the program's way out of a call, which the tray must take like every other exit.
class CountingExit final : public CallExit {
 public:
  rt::Task<Result<void>> leave_current_call() override {
    ++leaves;
    co_return answer;
  }
  int leaves = 0;
  // A default result is a success; a test assigns a failure to see how the tray copes with it.
  Result<void> answer{};
};

// An empty `entry` means that start with the system is off. `broken` makes only writing and
// removing fail, while queries still answer, like a store that can be read but not changed.
class MemoryStore final : public autostart::Store {
 public:
  std::optional<std::string> entry;
  bool broken = false;
  Result<std::optional<std::string>> query() override { return entry; }
  Result<void> write(std::string_view line) override {
    if (broken) {
      return fail("read-only");
    }
    entry = std::string(line);
    return {};
  }
  Result<void> remove() override {
    if (broken) {
      return fail("busy");
    }
    entry.reset();
    return {};
  }
};

// Publishes an empty update to the fake shell, as the snapshot of a signed-out state would.
class EmittingPublisher final : public state::Publisher {
 public:
  // Updates land in the same `app.emitted` list as the preference events, so tests can check the
  // order between the two kinds.
  explicit EmittingPublisher(FakeAppHandle& app) : app_(app) {}
  rt::Task<void> publish() override {
    app_.emit("brelk://update", json::object());
    co_return;
  }
  void request() override {}

 private:
  FakeAppHandle& app_;
};

class TrayActionsTest : public ::testing::Test {
 protected:
  // Fills in the window callback and the store, which the initializer of `actions` leaves empty,
  // and attaches the recording tray so that redraws can be counted.
  void SetUp() override {
    actions->focus_main_window = [this](shell::AppHandle&) { ++focused; };
    actions->autostart = store;
    state().tray = tray;
    state().prefs.lang = "en";
  }
  void choose(std::string id) {
    // The lambda has no captures; everything is passed as an argument and so lives in the
    // coroutine frame. It returns true so that the assertion can tell that the choice ran to its
    // end.
    ASSERT_TRUE(rt::testing::run_to_end(io,
                                        [](shell::AppHandle& a, state::Brelk b, std::string i,
                                           std::shared_ptr<const TrayActions> t) -> rt::Task<bool> {
                                          co_await on_tray_menu(a, std::move(b), std::move(i), std::move(t));
                                          co_return true;
                                        }(app, brelk, std::move(id), actions)));
  }
  // The guard is gone when this returns, so the choice made next can take the lock. Use it only
  // between choices.
  state::AppState& state() { return **brelk->try_lock(); }
  std::size_t count(std::string_view event) {
    return std::ranges::count_if(app.emitted, [&](const auto& e) { return e.first == event; });
  }

  testing::TempAppData data;
  boost::asio::io_context io;
  FakeAppHandle app;
  state::Brelk brelk = state::make_brelk();
  std::shared_ptr<RecordingTray> tray = std::make_shared<RecordingTray>();
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  EmittingPublisher publisher{app};
  CountingExit call_exit;
  std::vector<std::string> lines;
  // Holds references to `publisher` and `call_exit`, so it is declared after them and destroyed
  // before them. `voice_sounds` may come later, because its lambda touches it only when called.
  std::shared_ptr<TrayActions> actions =
      std::make_shared<TrayActions>(TrayActions{publisher,
                                                call_exit,
                                                {},
                                                {},
                                                [this](std::string_view line) { lines.emplace_back(line); },
                                                [this](bool on) { voice_sounds.push_back(on); }});
  std::vector<bool> voice_sounds;
  int focused = 0;
};

TEST_F(TrayActionsTest, OpenBringsTheMainWindowBackAndUnknownItemsDoNothing) {
  choose("open");
  EXPECT_EQ(focused, 1);
  // No branch matches "settings", so the focus count stays at 1 and nothing is emitted.
  choose("settings");
  EXPECT_EQ(focused, 1);
  EXPECT_TRUE(app.emitted.empty());
  EXPECT_EQ(app.exit_code, std::nullopt);
}

TEST_F(TrayActionsTest, QuitLeavesTheCallFirstThenExitsWithZero) {
  // With no call the session is null, and the exit must still follow.
  choose("quit");
  EXPECT_EQ(app.exit_code, 0);
  EXPECT_EQ(state().join_gen, 1u);

  // Cleared so that the final check cannot pass on the exit code of the first choice.
  app.exit_code.reset();
  auto voice = std::make_shared<FakeVoice>();
  state().voice = voice;
  choose("quit");
  EXPECT_EQ(voice->left, 1);
  EXPECT_EQ(state().voice, nullptr);
  // Each quit raises the counter by one, with or without a call: 0 to 1 above, 1 to 2 here.
  EXPECT_EQ(state().join_gen, 2u);
  EXPECT_EQ(app.exit_code, 0);
}

TEST_F(TrayActionsTest, MuteFollowsTheFlagButDeafeningKeepsTheCallMuted) {
  auto voice = std::make_shared<FakeVoice>();
  state().voice = voice;
  state().deafened = true;
  choose("mute");
  EXPECT_TRUE(state().mic_muted);
  choose("mute");
  EXPECT_FALSE(state().mic_muted);
  // While deafened, the first choice sends true or true and the second false or true, so the
  // session hears true both times although the flag itself went on and off.
  EXPECT_EQ(voice->muted_calls, (std::vector<bool>{true, true}));
  state().deafened = false;
  choose("mute");
  EXPECT_EQ(voice->muted_calls.back(), true);
  choose("mute");
  EXPECT_EQ(voice->muted_calls.back(), false);
  // Each of the four choices publishes once, including the two that left the session muted as
  // before.
  EXPECT_EQ(count("brelk://update"), 4u);
  ASSERT_FALSE(tray->drawn.empty());
  EXPECT_FALSE(tray->drawn.back().mic_muted);

  // The flag was false after the fourth choice, so one more turns it on, with no session there to
  // tell.
  state().voice.reset();  // outside a call only the flag changes
  choose("mute");
  EXPECT_TRUE(state().mic_muted);
}

// The tray's hang-up is the program's one way out of a call (which also stops a friend's ring), not a
// leave of its own.
TEST_F(TrayActionsTest, HangUpLeavesThroughTheProgramsWayOutOfACall) {
  auto voice = std::make_shared<FakeVoice>();
  state().voice = voice;
  choose("hangup");
  EXPECT_EQ(call_exit.leaves, 1);
  EXPECT_EQ(voice->left, 0) << "the tray left the call by itself";
  // The failure is logged and goes no further: `choose` still runs to its end, and the second
  // attempt is counted.
  call_exit.answer = fail("the server is away");
  choose("hangup");
  EXPECT_EQ(call_exit.leaves, 2);
}

TEST_F(TrayActionsTest, StopShareStopsEveryShareOnceAndSaysSoOnlyWhenThereWereAny) {
  choose("stopshare");  // outside a call: nothing
  auto voice = std::make_shared<FakeVoice>();
  state().voice = voice;
  choose("stopshare");  // a call without shares: no line, no update
  // One, not two: the first choice found no session to ask.
  EXPECT_EQ(voice->stopped, 1);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(count("brelk://update"), 0u);

  // The session's answer and the state's own counter are set to the same number. The first ends up
  // in the printed line, the second has to drop to 0.
  voice->shares = 2;
  state().share_count = 2;
  choose("stopshare");
  EXPECT_EQ(lines, std::vector<std::string>{"brelk: screen share stopped (2)"});
  EXPECT_EQ(state().share_count, 0u);
  EXPECT_EQ(count("brelk://update"), 1u);
}

TEST_F(TrayActionsTest, DoNotDisturbTwiceEndsOffInTheFileWithTwoEvents) {
  choose("dnd");
  EXPECT_TRUE(state().prefs.dnd);
  EXPECT_TRUE(state::load_notify_prefs().dnd);
  // Voice sounds are on in a fresh state, so the report depends on do-not-disturb alone: false
  // after the first choice, true after the second.
  EXPECT_EQ(voice_sounds, std::vector<bool>{false});  // no tones under do-not-disturb
  choose("dnd");
  EXPECT_EQ(voice_sounds, (std::vector<bool>{false, true}));
  EXPECT_FALSE(state().prefs.dnd);
  EXPECT_FALSE(state::load_notify_prefs().dnd);
  EXPECT_FALSE(state().ui_prefs.dnd);
  EXPECT_EQ(count("brelk://prefs"), 2u);
  // The preferences event goes out before the update is published, so the update is the last
  // entry.
  EXPECT_EQ(app.emitted.back().first, "brelk://update");
  // One redraw for each choice, and each shows the value after the flip.
  ASSERT_EQ(tray->drawn.size(), 2u);
  EXPECT_TRUE(tray->drawn[0].dnd);
  EXPECT_FALSE(tray->drawn[1].dnd);
}

TEST_F(TrayActionsTest, AutostartTogglesWithTheMinimizedSwitchAndRedrawsTheMenu) {
  choose("autostart");
  ASSERT_TRUE(store->entry);
  // An empty store counts as starting minimized, so the first entry written already carries the
  // switch.
  EXPECT_TRUE(store->entry->ends_with(" --minimized")) << *store->entry;
  choose("autostart");
  EXPECT_EQ(store->entry, std::nullopt);
  // The entry is absent at this point, so the third choice tries to write one, and that write is
  // refused.
  store->broken = true;
  choose("autostart");  // logged; the mark stays as the store shows it
  EXPECT_EQ(store->entry, std::nullopt);
  // The redraw follows the failed attempt too. Clearing the signature before each refresh is what
  // makes an unchanged look count as new.
  EXPECT_EQ(tray->drawn.size(), 3u);  // the same look, drawn again each time for the new mark
  EXPECT_TRUE(app.emitted.empty());
}

TEST(SetupTray, TurnedOffByTheEnvironmentEvenWhenEmpty) {
  // Replaces the environment lookup within this scope. The variable is present with an empty
  // value, which is different from the `nullopt` given for other names.
  env::ScopedSource environment([](std::string_view name) -> std::optional<std::string> {
    return name == "BRELK_NO_TRAY" ? std::optional<std::string>("") : std::nullopt;
  });
  rt::Runtime runtime(1);
  FakeAppHandle app;
  auto brelk = state::make_brelk();
  EmittingPublisher publisher{app};
  CountingExit call_exit;
  setup_tray(app, brelk, runtime.executor(),
             std::make_shared<TrayActions>(
                 TrayActions{publisher, call_exit, {}, {}, [](std::string_view) {}, [](bool) {}}));
  // Neither the shell nor the state gets a tray, so later refreshes have none to draw on.
  EXPECT_FALSE(app.tray);
  EXPECT_EQ((*brelk->try_lock())->tray, nullptr);
}

TEST(SetupTray, TheFirstMenuFollowsTheSavedPreferencesAndTheTrayIsStored) {
  testing::TempAppData data;
  records::NotifyPrefs saved;
  saved.dnd = true;
  saved.lang = "ru";
  // Saved before the set-up, while the state below starts fresh. The comparison near the end
  // therefore shows that `setup_tray` itself brings the saved preferences into the state.
  state::save_notify_prefs(saved);
  rt::Runtime runtime(1);
  FakeAppHandle app;
  auto brelk = state::make_brelk();
  EmittingPublisher publisher{app};
  CountingExit call_exit;
  auto actions = std::make_shared<TrayActions>(
      TrayActions{publisher, call_exit, {}, {}, [](std::string_view) {}, [](bool) {}});
  actions->autostart = std::make_shared<MemoryStore>();
  setup_tray(app, brelk, runtime.executor(), actions);
  ASSERT_TRUE(app.tray);
  EXPECT_EQ(app.tray->id, "brelk");
  EXPECT_EQ(app.tray->tooltip, "Brelk");
  EXPECT_EQ(app.tray->png, tray_picture_png(TrayPicture::idle));
  ASSERT_EQ(app.tray->menu.size(), 6u);
  EXPECT_EQ(app.tray->menu[0].label, "Открыть Brelk");
  // With do-not-disturb saved as on and an empty autostart store, item 2 carries a mark and item 3
  // does not.
  EXPECT_TRUE(app.tray->menu[2].checked);
  EXPECT_FALSE(app.tray->menu[3].checked);
  auto state = brelk->try_lock();
  ASSERT_TRUE(state);
  EXPECT_NE((*state)->tray, nullptr);
  EXPECT_EQ((*state)->prefs, saved);
  EXPECT_EQ((*state)->tray_signature.get(), "");  // the first refresh draws
}

TEST(ShellTray, DrawsPictureTooltipAndMenuAndTheBadgeNeedsTheMainWindow) {
  FakeAppHandle app;
  // The shell's tray has to exist first, since `ShellTray` changes its picture, tooltip and menu.
  ASSERT_TRUE(app.create_tray({"brelk", "Brelk", {}, {}}, {}));
  ShellTray shell_tray(app, [] { return true; });
  shell_tray.draw(state::TrayLook{.in_voice = true, .mic_muted = true, .lang = "en", .share_count = 1});
  // The list holds only the picture set by `draw`, not the one given at creation. Being in voice
  // with the microphone off selects the muted voice picture.
  EXPECT_EQ(app.tray_icons,
            std::vector<std::vector<std::uint8_t>>{tray_picture_png(TrayPicture::voice_muted)});
  EXPECT_EQ(app.tray->tooltip, "Brelk — in voice, mic off");
  EXPECT_EQ(app.tray->menu.size(), 10u);

  ShellBadge badge(app);
  // Without a "main" window the request is dropped, not kept for later: once the window exists,
  // only the two calls made after that are recorded.
  badge.show(true);
  EXPECT_TRUE(app.badges.empty());
  app.windows["main"] = {};
  badge.show(true);
  badge.show(false);
  EXPECT_EQ(app.badges, (std::vector<std::pair<std::string, bool>>{{"main", true}, {"main", false}}));
}

}  // namespace
}  // namespace brelk::app
