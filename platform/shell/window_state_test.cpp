/*
 * Tests saved window state against real files, and checks access control, command names, the
 * tray's off switch and the page origin test by their exact results. The file-based tests share a
 * fixture that gives each test its own path and cleans it up afterwards. The others need no files
 * or desktop; most of them are lists of inputs, with near misses next to the accepted values.
 */
#include "platform/shell/window_state.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/env/env.h"
#include "platform/shell/access_control.h"
#include "platform/shell/shell.h"
#include "platform/shell/tray_gtk.h"

namespace brelk::shell {
namespace {

class WindowStateTest : public ::testing::Test {
 protected:
  // The process id and test name keep tests that run at the same time apart. Leftovers are removed
  // but the directory is not created, so a test starts with no state file.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("brelk-ws-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    file = dir / std::string(kWindowStateFile);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void write(const std::string& text) {
    std::filesystem::create_directories(dir);
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the test reads it.
    std::ofstream(file) << text;
  }
  std::filesystem::path dir;
  std::filesystem::path file;
};

TEST_F(WindowStateTest, MemberDetection) {
  struct Case {
    std::optional<std::string> content;
    bool has_main;
  };
  for (const auto& c : std::vector<Case>{{std::nullopt, false},
                                         {"not json", false},
                                         {"[1]", false},
                                         {R"({"splash":{}})", false},
                                         {R"({"main":{}})", true}}) {
    // Clears the previous case's file; without this, a case with no content would read an older
    // one.
    std::filesystem::remove_all(dir);
    if (c.content) {
      write(*c.content);
    }
    EXPECT_EQ(has_window_state(file, "main"), c.has_main) << c.content.value_or("(none)");
  }
}

TEST_F(WindowStateTest, SaveKeepsOtherMembersAndLoadsBack) {
  // This member has no width or height, so it can be detected but not loaded. It is there to show
  // that saving "main" leaves it in place.
  write(R"({"other":{"x":1}})");
  ASSERT_TRUE(save_window_state(file, "main", {10, 20, 1280, 691, true}));
  auto loaded = load_window_state(file, "main");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->x, 10);
  EXPECT_EQ(loaded->width, 1280);
  EXPECT_TRUE(loaded->maximized);
  EXPECT_TRUE(has_window_state(file, "other"));
  EXPECT_FALSE(load_window_state(file, "splash"));
}

TEST(AccessControl, RefusalTexts) {
  // The first argument maps a command to the labels that may use it; the second lists commands
  // that exist but are granted to no label. The cases tell these apart: a known command is "not
  // allowed", an unknown one "not found". The pattern "stream-*" accepts "stream-" with nothing
  // after it, but not "streamx".
  AccessControl access({{"plugin:window|minimize", {"main", "splash", "stream-*"}},
                        {"plugin:window|close", {"main", "splash", "stream-*"}}},
                       {"plugin:window|set_size", "plugin:window-state|save_window_state"});
  struct Case {
    std::string command;
    std::string label;
    std::optional<std::string> error;
  };
  for (const auto& c : std::vector<Case>{
           {"plugin:window|minimize", "main", std::nullopt},
           {"plugin:window|close", "stream-abc", std::nullopt},
           {"plugin:window|close", "stream-", std::nullopt},
           {"plugin:window|close", "other", "Command plugin:window|close not allowed by ACL"},
           {"plugin:window|close", "streamx", "Command plugin:window|close not allowed by ACL"},
           {"plugin:window|set_size", "main", "Command plugin:window|set_size not allowed by ACL"},
           {"plugin:window-state|save_window_state", "main",
            "Command plugin:window-state|save_window_state not allowed by ACL"},
           {"plugin:window|fly", "main", "Command plugin:window|fly not found"},
       }) {
    auto result = access.check(c.command, c.label);
    if (c.error) {
      // Stops the test here on an unexpected success, because the next line reads the error.
      ASSERT_FALSE(result) << c.command;
      EXPECT_EQ(result.error().message(), *c.error);
    } else {
      EXPECT_TRUE(result) << c.command << " " << c.label;
    }
  }
}

// Names need not map word for word: start_resize becomes start_resize_dragging. A name already in
// plugin form comes back unchanged, and an unknown one gives nullopt.
TEST(AccessControl, PageNamesOfShellCommands) {
  EXPECT_EQ(shell_command_key("shell_window_minimize"), "plugin:window|minimize");
  EXPECT_EQ(shell_command_key("shell_window_start_resize"), "plugin:window|start_resize_dragging");
  EXPECT_EQ(shell_command_key("shell_app_version"), "plugin:app|version");
  EXPECT_EQ(shell_command_key("plugin:window|set_size"), "plugin:window|set_size");
  EXPECT_EQ(shell_command_key("brelk_send"), std::nullopt);
  EXPECT_EQ(shell_command_key("shell_window_fly"), std::nullopt);
}

TEST(Tray, TurnedOffByTheEnvironment) {
  env::ScopedSource source([](std::string_view name) -> std::optional<std::string> {
    return name == "BRELK_NO_TRAY" ? std::optional<std::string>("1") : std::nullopt;
  });
  // The directory cannot matter, as the refusal comes before any host check or write. The exact
  // message proves which check refused, even on a machine without a tray.
  auto tray = create_tray_icon({"brelk", "Brelk", {}, {}}, "/nonexistent", {});
  ASSERT_FALSE(tray);
  EXPECT_EQ(tray.error().message(), "turned off by BRELK_NO_TRAY");
}

// The host must end right after "localhost", by a slash or the end of the text. A plain prefix
// comparison would also accept "localhost.evil" and "localhostx".
TEST(Origin, OnlyOurOwnPages) {
  EXPECT_TRUE(is_own_origin("brelk://localhost/index.html"));
  EXPECT_TRUE(is_own_origin("brelk://localhost/"));
  EXPECT_TRUE(is_own_origin("brelk://localhost"));
  EXPECT_FALSE(is_own_origin("brelk://localhost.evil/"));
  EXPECT_FALSE(is_own_origin("brelk://localhostx/"));
  EXPECT_FALSE(is_own_origin("https://localhost/"));
  EXPECT_FALSE(is_own_origin("http://brelk.localhost/"));
  EXPECT_FALSE(is_own_origin(""));
}

}  // namespace
}  // namespace brelk::shell
