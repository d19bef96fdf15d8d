#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>

#include "app/program/program.h"
#include "app/shell/run.h"
#include "app/shell/setup.h"
#include "core/audio/wav.h"
#include "core/chat/test_support.h"
#include "core/route/route_status.h"
#include "platform/os/credentials/credential_store.h"

namespace brelk::app {
namespace {

using nlohmann::json;
using Variables = std::map<std::string, std::string>;

constexpr const char* kFirstLink = "zorv-brelk://join/first";
constexpr const char* kSecondLink = "zorv-brelk://join/second";

// The program's set-up hook on the recording shell: a main window on a 1366 x 768 monitor, started with two
// links; the account's outside world is the homeserver double with an in-memory keyring. What each step
// did is read back from the program's state and commands and from the shell.
class ProgramSetUp : public chat::testing::ChatWorld {
 protected:
  void SetUp() override {
    ChatWorld::SetUp();
    app_.windows["main"] = {};
    app_.monitor = shell::MonitorInfo{1366, 768, 1};
    app_.outer = shell::Size{1280, 800};
    app_.links = {kFirstLink, kSecondLink};
    std::filesystem::create_directories(app_data());
  }

  std::filesystem::path app_data() const { return root_ / "org.zorv.brelk"; }

  void write_app_data(const std::string& name, const json& content) {
    std::ofstream(app_data() / name) << content.dump();
  }

  // Builds the program in an environment of `variables` (beside XDG_CONFIG_HOME), binds its commands as
  // the shell does and runs the hook.
  void start(Variables variables, LabArgs lab = {}, std::vector<std::string> args = {}) {
    variables.emplace("XDG_CONFIG_HOME", root_.string());
    variables_ = std::move(variables);
    environment_.emplace([this](std::string_view name) -> std::optional<std::string> {
      auto found = variables_.find(std::string(name));
      return found == variables_.end() ? std::nullopt : std::optional(found->second);
    });
    ProgramParts parts;
    parts.account = [this](account::StartSession start_session, account::LeaveVoice leave_voice,
                           state::RouterLink& router) {
      return AccountCommandDeps{
          .context = {.keyring = keyring_,
                      .matrix_http = http_,
                      .account_http = [this] { return std::make_shared<http::Client>(pool_.get_executor()); },
                      .start_session = std::move(start_session),
                      .leave_voice = std::move(leave_voice),
                      .sleep = matrix::real_sleep(),
                      .default_homeserver = server_.base_url(),
                      .router = router}};
    };
    parts.route = route_;
    program_.emplace(start_up_, pool_.get_executor(), std::move(parts));
    auto bound = bind_application_commands(table_, start_up_, *program_);
    ASSERT_TRUE(bound) << bound.error().chain_text();
    setup_app(app_, std::move(lab), args, program_->setup_steps());
  }

  json call(std::string name, json payload = json::object()) {
    std::promise<commands::Outcome> answered;
    auto outcome = answered.get_future();
    EXPECT_TRUE(dispatcher_.dispatch(commands::Invocation{
        std::move(name), std::move(payload),
        [&answered](commands::Outcome o) { answered.set_value(std::move(o)); }, "main"}));
    auto answer = outcome.get();
    if (!answer) {
      ADD_FAILURE() << answer.error();
      return json();
    }
    return std::get<json>(answer->value);
  }

  template <class F>
  auto in_program_state(F action) {
    return run([](state::Brelk brelk, F act) -> rt::Task<std::invoke_result_t<F, state::AppState&>> {
      auto state = co_await brelk->lock();
      co_return act(*state);
    }(program_->state(), std::move(action)));
  }

  bool called(std::string_view call) const { return std::ranges::find(app_.calls, call) != app_.calls.end(); }

  // Whether a `brelk://update` the page got so far holds `text`.
  bool update_holds(std::string_view text) const {
    return std::ranges::any_of(app_.events(snapshot::kUpdateEvent),
                               [&](const auto& event) { return event.second.dump().contains(text); });
  }

  std::shared_ptr<route::RouteStatus> route_ = std::make_shared<route::RouteStatus>();
  std::shared_ptr<os::MemoryCredentialStore> keyring_ = std::make_shared<os::MemoryCredentialStore>();
  Variables variables_;
  std::optional<env::ScopedSource> environment_;
  const StartUp start_up_;
  std::optional<Program> program_;
  commands::CommandTable table_;
  commands::Dispatcher dispatcher_{table_, pool_.get_executor(), commands::CallContext{&app_}};
};

TEST_F(ProgramSetUp, EveryStepLeavesItsMarkOnTheProgramAndTheShell) {
  write_app_data("audio-mic.json", {{"Desk mic", "plain"}});
  write_app_data("notify.json", {{"dnd", true}, {"lang", "ru"}, {"preview", false}});
  start({{"BRELK_OPEN_ROOM", "!pending:localhost"},
         {"BRELK_NO_SPLASH", "1"},
         {"BRELK_TEST_CLOSE_AFTER", "+5"}});

  // The microphones' memory is the one in the application data folder.
  EXPECT_EQ(program_->audio_engine()->mic_memory().remembered("Desk mic"), audio_engine::MicMode::Plain);

  // The schemes were registered; of the start-up links only the first was handed to the join-link handling.
  EXPECT_TRUE(called("register schemes"));
  const auto handed = app_.events("brelk://join-link");
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].second, kFirstLink);
  EXPECT_EQ(call("brelk_take_join_link"), kFirstLink);
  // A link arriving later goes the same way.
  auto listener =
      std::ranges::find_if(app_.listeners, [](const auto& l) { return l.first == "deep-link://new-url"; });
  ASSERT_NE(listener, app_.listeners.end());
  listener->second(json::array({"zorv-brelk://join/later"}).dump());
  EXPECT_EQ(call("brelk_take_join_link"), "zorv-brelk://join/later");

  // First start on a small monitor: the minimum is 940 x 560, the window shrinks to 90 % of its height.
  ASSERT_TRUE(app_.min_size);
  EXPECT_NEAR(app_.min_size->width, 940, 1e-9);
  EXPECT_NEAR(app_.min_size->height, 560, 1e-9);
  ASSERT_TRUE(app_.new_size);
  EXPECT_NEAR(app_.new_size->width, 1280, 1e-9);
  EXPECT_NEAR(app_.new_size->height, 691.2, 1e-9);
  EXPECT_TRUE(called("center main"));

  EXPECT_TRUE(called("media main"));

  // Without a splash the start-up is connecting and the page counts as ready at once.
  EXPECT_TRUE(program_->flags()->splash_connecting.load());
  EXPECT_TRUE(program_->flags()->splash_ui_ready.load());

  // The saved preferences are in the state with the taskbar badge, and the tray shows their do-not-disturb.
  const json prefs = call("brelk_get_notify_prefs");
  EXPECT_EQ(prefs.value("dnd", false), true) << prefs;
  EXPECT_EQ(prefs.value("lang", ""), "ru") << prefs;
  EXPECT_EQ(prefs.value("preview", true), false) << prefs;
  EXPECT_TRUE(in_program_state([](state::AppState& state) { return state.badge != nullptr; }));
  ASSERT_TRUE(app_.tray);
  EXPECT_EQ(app_.tray->id, "brelk");
  auto dnd = std::ranges::find(app_.tray->menu, "dnd", &shell::TrayItem::id);
  ASSERT_NE(dnd, app_.tray->menu.end());
  EXPECT_TRUE(dnd->checked);
  EXPECT_TRUE(in_program_state([](state::AppState& state) { return state.tray != nullptr; }));

  // The timed close waits its 5 s on the shell's clock, then closes the main window.
  ASSERT_EQ(app_.delayed.size(), 1u);
  EXPECT_EQ(app_.delayed[0].first, std::chrono::seconds(5));
  app_.delayed[0].second();
  EXPECT_EQ(app_.calls.back(), "close main");

  // The open-room request waits for the page; a notification click then leaves its own room there.
  EXPECT_EQ(call("brelk_take_open_room"), "!pending:localhost");
  ASSERT_TRUE(app_.notification_click);
  app_.notification_click(json{{"room", room_}});
  ASSERT_TRUE(chat::testing::eventually([&] { return !app_.events("brelk://open-room").empty(); }));
  EXPECT_EQ(call("brelk_take_open_room"), room_);

  // The route watcher tells the page when tunnels start going round.
  route_->set_detour(true);
  EXPECT_TRUE(chat::testing::eventually([&] {
    return std::ranges::any_of(app_.events("brelk://notice"), [](const auto& notice) {
      return notice.second == json{{"code", "route"}, {"args", {{"detour", true}}}};
    });
  }));

  // The update pump refreshes the page when asked. Once the start's own updates are through (alice's
  // presence is shown), a new room name (set from her other device) only asks for a refresh: nothing else
  // publishes it.
  ASSERT_TRUE(call("brelk_login", {{"homeserver", server_.base_url()},
                                   {"user", "alice"},
                                   {"password", "alice-pw"},
                                   {"remember", false}})
                  .is_object());
  ASSERT_TRUE(
      chat::testing::eventually([&] { return update_holds(room_) && update_holds(R"("lastActive")"); }));
  auto renamed = run(alice_->send_state(room_, "m.room.name", "", {{"name", "Plans for May"}}));
  ASSERT_TRUE(renamed && renamed->status == 200);
  EXPECT_TRUE(chat::testing::eventually([&] { return update_holds(R"("name":"Plans for May")"); }));
  call("brelk_logout");
}

// A call that is running when the user signs out is left, not dropped: the room sees the user go.
TEST_F(ProgramSetUp, SigningOutLeavesTheRunningCall) {
  struct RunningCall final : state::VoiceSessionHandle {
    std::atomic<bool> left = false;
    rt::Task<void> leave() override {
      left = true;
      co_return;
    }
  };
  start({{"BRELK_NO_SPLASH", "1"}, {"BRELK_NO_TRAY", "1"}});
  ASSERT_TRUE(call("brelk_login", {{"homeserver", server_.base_url()},
                                   {"user", "alice"},
                                   {"password", "alice-pw"},
                                   {"remember", false}})
                  .is_object());
  auto running = std::make_shared<RunningCall>();
  in_program_state([&](state::AppState& state) {
    state.voice = running;
    return true;
  });
  call("brelk_logout");
  EXPECT_TRUE(running->left);
  EXPECT_TRUE(in_program_state([](state::AppState& state) { return state.voice == nullptr; }));
}

TEST_F(ProgramSetUp, WithoutATrayThePreferencesStillReachTheState) {
  write_app_data("notify.json", {{"dnd", true}});
  start({{"BRELK_NO_SPLASH", "1"}, {"BRELK_NO_TRAY", "1"}});
  EXPECT_FALSE(app_.tray);
  EXPECT_EQ(call("brelk_get_notify_prefs").value("dnd", false), true);
  EXPECT_TRUE(in_program_state([](state::AppState& state) { return state.tray == nullptr; }));
}

// A value that is not a plain count of seconds starts no timed close.
class ProgramSetUpCloseAfter : public ProgramSetUp, public ::testing::WithParamInterface<std::string> {};

TEST_P(ProgramSetUpCloseAfter, IsIgnored) {
  start({{"BRELK_NO_SPLASH", "1"}, {"BRELK_TEST_CLOSE_AFTER", GetParam()}});
  EXPECT_TRUE(app_.delayed.empty());
}

INSTANTIATE_TEST_SUITE_P(Values, ProgramSetUpCloseAfter, ::testing::Values("-5", "5s", ""));

// The test lab's settings self-test on the program's own audio engine and the test sound server, with a
// recording in the microphone's place; the report and the documents folder are in the test's own folder.
class ProgramSelftest : public ProgramSetUp {
 protected:
  // The code the program ended with (none within a minute), and the report it wrote.
  std::pair<std::optional<int>, json> self_test(const std::vector<std::int16_t>& microphone) {
    const auto mic = root_ / "microphone.wav";
    const auto bytes = audio_engine::encode_wav(microphone);
    std::ofstream(mic, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto report = root_ / "report.json";
    LabArgs lab;
    lab.lab_voice_test = report.string();
    start({{"BRELK_BENCH_MIC", mic.string()}, {"BRELK_NO_SPLASH", "1"}, {"HOME", root_.string()}}, lab,
          {"--lab-voice-test", report.string()});
    // The test records five seconds and plays them back twice.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!app_.ended_with() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(report);
    return {app_.ended_with(), json::parse(in, nullptr, false)};
  }
};

TEST_F(ProgramSelftest, AVoiceOnTheMicrophonePassesAndEndsTheProgramWithZero) {
  std::vector<std::int16_t> tone(48000 * 7);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<std::int16_t>(6000 * std::sin(2 * std::numbers::pi * 440.0 * double(i) / 48000.0));
  }
  auto [code, report] = self_test(tone);
  EXPECT_EQ(code, 0) << report.dump(2);
  EXPECT_EQ(report.value("pass", json()), true);
  EXPECT_EQ(report["modes"].size(), 7u);
  EXPECT_EQ(report.value("unchanged", json()), true);
  EXPECT_EQ(report.value("raw", json()), true);
  EXPECT_EQ(report.value("heard", json()), true);
  EXPECT_GE(report.value("rawSamples", 0u), 48000u * 5);
  EXPECT_GT(report.value("nonzero", 0u), 0u);
  EXPECT_EQ(report.value("levelUsers", 1u), 0u);
  EXPECT_EQ(report.value("recordingFlag", json()), false);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(report.value("saved", "")) / "heard.wav"));
}

TEST_F(ProgramSelftest, ASilentMicrophoneFailsAndEndsTheProgramWithOne) {
  auto [code, report] = self_test(std::vector<std::int16_t>(48000 * 7, 0));
  EXPECT_EQ(code, 1) << report.dump(2);
  EXPECT_EQ(report.value("pass", json()), false);
  EXPECT_EQ(report.value("nonzero", 1u), 0u);
}

// The test lab: a lab file naming alice on the homeserver double.
class ProgramSetUpInTheLab : public ProgramSetUp {
 protected:
  void SetUp() override {
    // The lab reads the process's own environment; set before the program's threads exist.
    ::setenv("BRELK_LAB_CREDENTIALS", lab_file_.c_str(), 1);
    ProgramSetUp::SetUp();
    std::ofstream(lab_file_) << json{{"homeserver", server_.base_url()},
                                     {"accounts", {{"alice", {{"password", "alice-pw"}}}}}}
                                    .dump();
  }
  void TearDown() override {
    ProgramSetUp::TearDown();
    program_.reset();
    ::unsetenv("BRELK_LAB_CREDENTIALS");
    std::filesystem::remove(lab_file_);
  }

  std::filesystem::path lab_file_ =
      std::filesystem::temp_directory_path() / ("brelk-lab-" + std::to_string(::getpid()) + ".json");
};

TEST_F(ProgramSetUpInTheLab, SignsInWithoutAnUpdateCheckBehindTheSplash) {
  LabArgs lab;
  lab.lab_login = "alice";
  start({}, lab, {"--lab-login", "alice"});
  // The splash still opens; its start-up flow goes straight to "connecting".
  EXPECT_TRUE(called("create splash"));
  ASSERT_TRUE(chat::testing::eventually([&] { return program_->flags()->splash_connecting.load(); }));
  std::vector<std::string> phases;
  for (const auto& [event, payload] : app_.emitted) {
    if (event == "splash:brelk://splash") {
      phases.push_back(payload.value("phase", ""));
    }
  }
  EXPECT_EQ(phases, std::vector<std::string>{"connecting"});

  ASSERT_TRUE(chat::testing::eventually([&] { return !app_.events("brelk://ready").empty(); }));
  EXPECT_EQ(in_program_state([](state::AppState& state) {
              return state.client ? state.client->user_id().value_or("") : std::string();
            }),
            "@alice:localhost");
  call("brelk_logout");
}

}  // namespace
}  // namespace brelk::app
