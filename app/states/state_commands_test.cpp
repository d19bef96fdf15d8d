/*
 * Runs the state commands through a real dispatcher against a fake shell, with the people side
 * recorded and the preferences file in temporary app data. A test sends a JSON payload by name,
 * lets the event loop run dry and then looks at the state, the file, the emitted events and the
 * recorded callbacks. Calls within a test share one state, so later expectations build on earlier
 * patches.
 */
#include "app/states/state_commands.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "app/shell/fake_app_handle.h"
#include "app/states/test_support.h"
#include "base/fs/atomic_file.h"
#include "core/state/notify_prefs_file.h"
#include "core/state/test_views.h"

namespace brelk::app {
namespace {

using commands::Outcome;
using nlohmann::json;

using state::testing::RecordingTray;

// The JSON answer of a successful call.
std::optional<json> answer(const Outcome& outcome) {
  // A failed call gives an empty optional, which differs from the JSON null of a call that
  // succeeds without a value.
  if (!outcome) {
    return std::nullopt;
  }
  return std::get<json>(outcome->value);
}

// The people side's invite-policy table, as each account's policy was last recorded.
class RecordedPolicies final : public state::PeopleLink {
 public:
  void set_invite_policy(const std::string& user_id, records::InvitePolicy policy) override {
    recorded[user_id] = policy;
  }
  rt::Task<Result<void>> set_presence_status(std::shared_ptr<matrix::Client>, std::string) override {
    co_return fail("not used here");
  }
  // An empty result means that no policy was ever recorded for the account, which is not the same
  // as a recorded default.
  std::optional<records::InvitePolicy> of(const std::string& user_id) const {
    auto found = recorded.find(user_id);
    return found == recorded.end() ? std::nullopt : std::optional(found->second);
  }
  std::map<std::string, records::InvitePolicy> recorded;
};

// Fresh state, shell and command table for each test; the callbacks write into `ring_volume` and
// `voice_sounds` so that tests can see what was handed on.
class StateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bind_state_commands(
        table, StateCommandDeps{.brelk = brelk,
                                .people = people,
                                .join_links = join_links,
                                .set_ring_volume = [this](std::uint32_t volume) { ring_volume = volume; },
                                .set_voice_sounds = [this](bool on) { voice_sounds.push_back(on); }}));
    // The guard lasts until the end of `SetUp`, so the lock is free again before the test body
    // makes its first call. A known language lets a test see that an unsupported one is refused.
    auto state = brelk->try_lock();
    (*state)->prefs.lang = "en";
  }

  Outcome call(std::string name, json payload = json::object()) {
    // Stays empty if the reply callback is not run; the caller then gets the error "no answer".
    std::optional<Outcome> outcome;
    EXPECT_TRUE(dispatcher.dispatch(commands::Invocation{
        std::move(name), std::move(payload), [&](Outcome o) { outcome = std::move(o); }, "main"}));
    // Runs until no work is left, so a command that suspends is still finished here. Without
    // `restart` the stopped context would return at once from the `run` of the next call.
    io.run();
    io.restart();
    return outcome.value_or(std::unexpected(std::string("no answer")));
  }

  // The guard is a temporary that ends with the return statement, so the reference is used without
  // the lock and the next command can take it.
  state::AppState& state() { return **brelk->try_lock(); }  // between calls only: nothing else runs
  std::vector<json> events(std::string_view name) {
    std::vector<json> found;
    for (const auto& [event, payload] : app.emitted) {
      if (event == name) {
        found.push_back(payload);
      }
    }
    return found;
  }

  testing::TempAppData data;
  RecordedPolicies people;
  boost::asio::io_context io;
  FakeAppHandle app;
  state::Brelk brelk = state::make_brelk();
  std::shared_ptr<JoinLinkSlot> join_links = std::make_shared<JoinLinkSlot>();
  commands::CommandTable table;
  // Declared after `table`, `io` and `app` because its initializer uses all three, and members are
  // built in declaration order.
  commands::Dispatcher dispatcher{table, io.get_executor(), commands::CallContext{&app}};
  std::optional<std::uint32_t> ring_volume;
  std::vector<bool> voice_sounds;
};

// Tones and chimes play only with voice sounds on and do-not-disturb off, whichever key the patch carries.
TEST_F(StateCommands, CorePrefsLetTonesPlayOnlyWithVoiceSoundsOnAndDoNotDisturbOff) {
  struct Case {
    json patch;
    bool tones;
  };
  // The order matters, as each patch meets the state the previous one left. The second case leaves
  // voice sounds and do-not-disturb on, so the `desktop` patch yields false; switching `dnd` off
  // alone then yields true, because voice sounds are still on.
  for (const auto& [patch, tones] : {Case{{{"voiceSounds", true}, {"dnd", false}}, true},
                                     Case{{{"voiceSounds", true}, {"dnd", true}}, false},
                                     Case{{{"desktop", true}}, false},  // do-not-disturb is still on
                                     Case{{{"dnd", false}}, true}, Case{{{"voiceSounds", false}}, false},
                                     Case{{{"voiceSounds", true}}, true}}) {
    // Cleared so that the comparison also proves exactly one report per patch.
    voice_sounds.clear();
    ASSERT_TRUE(call("brelk_core_prefs", {{"prefs", patch}})) << patch;
    EXPECT_EQ(voice_sounds, std::vector<bool>{tones}) << patch;
  }
}

TEST_F(StateCommands, CorePrefsApplyThePatchSaveAndTellEveryWindow) {
  auto tray = std::make_shared<RecordingTray>();
  state().tray = tray;
  // Mixes accepted, refused and ignored values in one patch: "de" is not a supported language, 250
  // is above the volume limit, the null for `receipts` counts as absent, and `aloneLeaveMin` is
  // left at 10 by this command.
  auto outcome = call("brelk_core_prefs", {{"prefs",
                                            {{"dnd", true},
                                             {"lang", "de"},
                                             {"closeToTray", false},
                                             {"ringVolume", 250},
                                             {"invites", "nobody"},
                                             {"voiceSounds", false},
                                             {"receipts", nullptr},
                                             {"aloneLeaveMin", 5}}}});
  // A command that returns no value answers with JSON null.
  EXPECT_EQ(answer(outcome), json());
  EXPECT_TRUE(state().prefs.dnd);
  EXPECT_TRUE(state().ui_prefs.dnd);
  EXPECT_EQ(state().prefs.lang, "en");
  EXPECT_FALSE(state().prefs.close_to_tray);
  EXPECT_TRUE(state().prefs.receipts);
  EXPECT_EQ(state().ui_prefs.invites, records::InvitePolicy::nobody);
  EXPECT_FALSE(state().ui_prefs.voice_sounds);
  EXPECT_EQ(state().ui_prefs.alone_leave_min, 10u);
  EXPECT_EQ(ring_volume, 100u);
  // Eight keys in one patch still cause a single redraw, because the tray is refreshed once after
  // all of them.
  ASSERT_EQ(tray->drawn.size(), 1u);
  EXPECT_TRUE(tray->drawn[0].dnd);
  // The file and the event both carry the state as it stands after the patch, with "en" kept, and
  // not the raw patch.
  EXPECT_EQ(state::load_notify_prefs(), state().prefs);
  EXPECT_EQ(events("brelk://prefs"), std::vector<json>{records::to_value(state().prefs)});

  EXPECT_TRUE(call("brelk_core_prefs", {{"prefs", {{"lang", "ru"}, {"mentionsOnly", true}}}}));
  EXPECT_EQ(state().prefs.lang, "ru");
  EXPECT_TRUE(state().ui_prefs.mentions_only && state().prefs.mentions_only);
  // This local hides the helper `answer`, hence the direct `std::get` below.
  auto answer = call("brelk_get_notify_prefs");
  ASSERT_TRUE(answer);
  // Only the core copy is answered, so invites and voice sounds do not appear. `dnd` and
  // `closeToTray` still come from the first patch, the language and `mentionsOnly` from the
  // second.
  EXPECT_EQ(std::get<json>(answer->value), (json{{"desktop", true},
                                                 {"preview", true},
                                                 {"mentionsOnly", true},
                                                 {"dnd", true},
                                                 {"receipts", true},
                                                 {"closeToTray", false},
                                                 {"lang", "ru"}}));
}

TEST_F(StateCommands, AChangedInvitePolicyTakesEffectAtOnceForTheSignedInAccount) {
  EXPECT_TRUE(call("brelk_core_prefs", {{"prefs", {{"invites", "nobody"}}}}));
  EXPECT_EQ(people.of("@me:hs"), std::nullopt) << "no session: only the state's value changes";

  state().client = testing::signed_in_client("@me:hs");
  struct Case {
    json patch;
    records::InvitePolicy recorded;
  };
  // The second patch carries no `invites` key, so the policy recorded by the first has to survive
  // it.
  const std::vector<Case> cases = {
      {{{"invites", "shared"}}, records::InvitePolicy::shared},
      {{{"dnd", true}}, records::InvitePolicy::shared},
      {{{"invites", "nobody"}}, records::InvitePolicy::nobody},
      {{{"invites", "everyone"}}, records::InvitePolicy::everyone},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(call("brelk_core_prefs", {{"prefs", c.patch}})) << c.patch;
    // Comparing an optional with a plain value also fails when nothing was recorded.
    EXPECT_EQ(people.of("@me:hs"), c.recorded) << c.patch;
    EXPECT_EQ(state().ui_prefs.invites, c.recorded) << c.patch;
  }
}

TEST_F(StateCommands, AnUnreadablePatchChangesNothing) {
  // A string where a boolean is expected is refused while the arguments are read. The handler's
  // work does not start, so there is no state change, no file and no event.
  auto outcome = call("brelk_core_prefs", {{"prefs", {{"dnd", "yes"}}}});
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("invalid args `prefs` for command `brelk_core_prefs`"))
      << outcome.error();
  EXPECT_FALSE(state().prefs.dnd);
  EXPECT_FALSE(std::filesystem::exists(data.dir() / "notify.json"));
  EXPECT_TRUE(app.emitted.empty());
}

TEST_F(StateCommands, TheJoinLinkIsTakenOnce) {
  join_links->put("zorv-brelk://join/abc");
  EXPECT_EQ(answer(call("brelk_take_join_link")), json("zorv-brelk://join/abc"));
  EXPECT_EQ(answer(call("brelk_take_join_link")), json());
}

}  // namespace
}  // namespace brelk::app
