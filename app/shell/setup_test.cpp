/*
 * Checks the shell's start-up rules against a fake application handle, so no real window is
 * opened. The sizing tests feed a monitor, an outer size and a saved state file to the first-start
 * sizing and read back what it asked of the handle. The close-after cases cover the number parsing
 * by itself. The setup tests run the whole setup with a recording set of steps, where the order of
 * the recorded words is what is checked, and replace the environment lookup for the length of the
 * test.
 */
#include "app/shell/setup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/shell/fake_app_handle.h"
#include "base/env/env.h"

namespace brelk::app {
namespace {

// Gives each test its own configuration directory, which the state file is written into, and a
// handle that already has a main window. No monitor is set here, so a test that needs one must set
// it first.
class Sizing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep parallel runs, and tests within one run, out
    // of each other's state files.
    dir = std::filesystem::temp_directory_path() /
          ("brelk-sizing-" + std::to_string(::getpid()) +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    app.config = dir;
    app.windows["main"] = {};
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  FakeAppHandle app;
};

// Sizes are worked out in logical pixels, the outer size divided by the scale. The expected
// numbers fit a limit of 96% of the monitor's width and 90% of its height: 1920x1080 at 1.5 is
// 1280x720 logical, which gives 1228.8x648. The minimum is 940x560 unless that limit is smaller:
// 1280x720 at 1.5 is about 853.3x480, so both minimum and size become 819.2x432. A maximized
// window gets its minimum but no new size.
TEST_F(Sizing, FirstStartTable) {
  struct Case {
    shell::MonitorInfo monitor;
    shell::Size outer;  // physical
    bool maximized;
    shell::Size min;
    // Empty when the window already fits or is maximized, so no resize may be requested.
    std::optional<shell::Size> size;
  };
  const std::vector<Case> cases = {
      {{1920, 1080, 1}, {1280, 800}, false, {940, 560}, std::nullopt},
      {{1366, 768, 1}, {1280, 800}, false, {940, 560}, shell::Size{1280, 691.2}},
      {{1920, 1080, 1.5}, {1920, 1200}, false, {940, 560}, shell::Size{1228.8, 648}},
      {{1280, 720, 1.5}, {1920, 1200}, false, {819.2, 432}, shell::Size{819.2, 432}},
      {{1366, 768, 1}, {1280, 800}, true, {940, 560}, std::nullopt},
  };
  for (const auto& c : cases) {
    // A new handle for each case, because the recorded sizes and calls would otherwise carry over
    // from the case before.
    FakeAppHandle fresh;
    fresh.windows["main"] = {};
    fresh.monitor = c.monitor;
    fresh.outer = c.outer;
    fresh.maximized = c.maximized;
    apply_first_start_sizing(fresh);
    ASSERT_TRUE(fresh.min_size);
    EXPECT_NEAR(fresh.min_size->width, c.min.width, 1e-9);
    EXPECT_NEAR(fresh.min_size->height, c.min.height, 1e-9);
    EXPECT_EQ(fresh.new_size.has_value(), c.size.has_value()) << c.monitor.width;
    // The expectation above does not stop the test, so both sides are checked before they are
    // read.
    if (c.size && fresh.new_size) {
      EXPECT_NEAR(fresh.new_size->width, c.size->width, 1e-9);
      EXPECT_NEAR(fresh.new_size->height, c.size->height, 1e-9);
      // A resized window is also centred, and that is the only call recorded.
      EXPECT_EQ(fresh.calls, std::vector<std::string>{"center main"});
    }
  }
}

TEST_F(Sizing, SavedMainGeometryLeavesTheWindowAlone) {
  app.monitor = shell::MonitorInfo{1366, 768, 1};
  app.outer = shell::Size{1280, 800};
  // The temporary stream is destroyed at the end of the statement, so the file is complete on disk
  // before the sizing reads it.
  std::ofstream(dir / ".window-state.json") << R"({"main":{"x":1,"y":2,"width":3,"height":4}})";
  apply_first_start_sizing(app);
  EXPECT_FALSE(app.min_size);
  // Opening the file again truncates it. An entry for another window does not count as saved
  // geometry for main, so the sizing applies this time.
  std::ofstream(dir / ".window-state.json") << R"({"splash":{}})";
  apply_first_start_sizing(app);
  EXPECT_TRUE(app.min_size);
}

TEST_F(Sizing, NoMonitorDoesNothing) {
  apply_first_start_sizing(app);
  EXPECT_FALSE(app.min_size);
  EXPECT_FALSE(app.new_size);
}

// Digits with an optional leading plus are accepted, up to the largest 64-bit unsigned value. One
// more than that is refused rather than wrapped, and so are a minus, a space, a unit or a plus
// with no digits.
TEST(CloseAfter, Parsing) {
  struct Case {
    std::string value;
    std::optional<std::uint64_t> expected;
  };
  for (const auto& c : std::vector<Case>{{"5", 5},
                                         {"+5", 5},
                                         {"0", 0},
                                         {"-5", std::nullopt},
                                         {"5s", std::nullopt},
                                         {"", std::nullopt},
                                         {"+", std::nullopt},
                                         {" 5", std::nullopt},
                                         {"18446744073709551615", 18446744073709551615ull},
                                         {"18446744073709551616", std::nullopt}}) {
    EXPECT_EQ(parse_close_after(c.value), c.expected) << c.value;
  }
}

// Records each step with its input.
class RecordingSteps final : public SetupSteps {
 public:
  void watch_route_detour(shell::AppHandle&) override { order.push_back("route"); }
  void load_audio_state(const std::filesystem::path&) override { order.push_back("audio"); }
  void handle_join_link(shell::AppHandle&, std::string link) override { order.push_back("join " + link); }
  void store_open_room(std::string room) override { order.push_back("room [" + room + "]"); }
  void show_splash(shell::AppHandle&, bool check) override {
    order.push_back(check ? "splash+update" : "splash");
  }
  void register_notification_click(shell::AppHandle&) override { order.push_back("clicks"); }
  void load_prefs(shell::AppHandle&) override { order.push_back("prefs"); }
  void setup_tray(shell::AppHandle&) override { order.push_back("tray"); }
  void start_update_pump(shell::AppHandle&) override { order.push_back("pump"); }
  void begin_restore(shell::AppHandle&) override { order.push_back("restore"); }
  void settings_selftest(shell::AppHandle&, std::string value) override {
    order.push_back("selftest " + value);
  }
  // Reads the login without checking it, so the setup may call this step only when a login is
  // given.
  void lab_flow(shell::AppHandle&, const LabArgs& lab) override { order.push_back("lab " + *lab.lab_login); }

  std::vector<std::string> order;
};

TEST(SetupApp, StepsInOrderWithTheirInputs) {
  FakeAppHandle app;
  app.windows["main"] = {};
  app.links = {"zorv-brelk://t/one", "zorv-brelk://t/two"};
  // Scheme registration fails here, yet the expected order below still runs to the restore: the
  // failure must not end the setup.
  app.register_result = fail("no desktop");
  // An empty room variable still counts as set and is passed on, which is why "room []" is
  // expected below.
  std::map<std::string, std::string> variables = {{"BRELK_OPEN_ROOM", ""},
                                                  {"BRELK_TEST_CLOSE_AFTER", "+3"},
                                                  {"XDG_CONFIG_HOME", "/tmp/brelk-setup-test"}};
  env::ScopedSource source([&](std::string_view name) -> std::optional<std::string> {
    auto found = variables.find(std::string(name));
    return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
  });
  RecordingSteps steps;
  LabArgs lab;
  lab.lab_voice = "room";  // without a login nothing of the lab starts
  setup_app(app, lab, {"--lab-x=1"}, steps);
  // Only the first of the two start links is handled. With this argument and these variables the
  // splash comes without the update check; the last test passes neither and gets "splash+update".
  EXPECT_EQ(steps.order, (std::vector<std::string>{"route", "audio", "join zorv-brelk://t/one", "room []",
                                                   "splash", "clicks", "prefs", "tray", "pump", "restore"}));
  EXPECT_EQ(app.calls, (std::vector<std::string>{"register schemes", "media main"}));
  ASSERT_EQ(app.delayed.size(), 1u);
  EXPECT_EQ(app.delayed[0].first, std::chrono::seconds(3));
  // Runs the delayed task by hand instead of waiting three seconds, to show that it closes the
  // main window.
  app.delayed[0].second();
  EXPECT_EQ(app.calls.back(), "close main");
}

TEST(SetupApp, ALinkArrivingLaterGoesToTheJoinLinkHandlingToo) {
  FakeAppHandle app;
  env::ScopedSource source([](std::string_view) -> std::optional<std::string> { return std::nullopt; });
  RecordingSteps steps;
  setup_app(app, {}, {}, steps);
  // Drops the steps of the setup itself, so that only what the event causes is compared.
  steps.order.clear();
  app.emit("deep-link://new-url", nlohmann::json::array({"zorv-brelk://join/later", "zorv-brelk://join/x"}));
  EXPECT_EQ(steps.order, std::vector<std::string>{"join zorv-brelk://join/later"});
}

TEST(SetupApp, TheLabStepsRunOnlyWhenAskedAndItsSignInTakesThePlaceOfTheRestore) {
  FakeAppHandle app;
  app.windows["main"] = {};
  env::ScopedSource source([](std::string_view) -> std::optional<std::string> { return std::nullopt; });
  RecordingSteps steps;
  LabArgs lab;
  lab.lab_voice_test = "mic";
  lab.lab_login = "alice";
  setup_app(app, lab, {}, steps);
  // The self-test comes before the lab sign-in, and "restore" is absent because the sign-in
  // replaces it.
  EXPECT_EQ(steps.order, (std::vector<std::string>{"route", "splash+update", "clicks", "prefs", "tray",
                                                   "pump", "selftest mic", "lab alice"}));
}

}  // namespace
}  // namespace brelk::app
