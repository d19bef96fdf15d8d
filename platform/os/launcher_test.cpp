#include "platform/os/launcher.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace brelk::os {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the default main context until `done` or about ten seconds have passed.
template <class Done>
bool iterate_until(Done done) {
  for (int i = 0; i < 1000 && !done(); ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (!done()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return done();
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "brelk-launcher-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    // A stand-in for xdg-open that writes down the arguments it was given, one a line.
    fs::create_directories(dir_ / "bin");
    std::ofstream(dir_ / "bin/xdg-open")
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (dir_ / "args.tmp").string()
        << "\"\nmv \"" << (dir_ / "args.tmp").string() << "\" \"" << (dir_ / "args").string() << "\"\n";
    fs::permissions(dir_ / "bin/xdg-open", fs::perms::owner_all);
    old_path_ = std::getenv("PATH");
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  std::string arguments() {
    iterate_until([&] { return fs::exists(dir_ / "args"); });
    return read_file(dir_ / "args");
  }

  fs::path dir_;
  std::string old_path_;
};

TEST_F(LauncherTest, LinksReachTheOpenerAsOneArgumentWithoutAShell) {
  auto launcher = system_launcher();
  std::string url = "https://example.org/a?b=1&c=$(touch%20x);`id`|cat";
  ASSERT_TRUE(launcher->open_url(url));
  EXPECT_EQ(arguments(), url + "\n");
}

TEST_F(LauncherTest, RevealWithoutAFileManagerOpensTheFolder) {
  // No session bus here: the folder is opened instead.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string saved = bus != nullptr ? bus : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  fs::create_directories(dir_ / "logs dir");
  std::ofstream(dir_ / "logs dir/brelk.log") << "x";
  auto launcher = system_launcher();
  auto revealed = launcher->reveal(dir_ / "logs dir/brelk.log");
  if (bus != nullptr) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ASSERT_TRUE(revealed);
  EXPECT_EQ(arguments(), (dir_ / "logs dir").string() + "\n");
}

}  // namespace
}  // namespace brelk::os
