#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/build_info.h"

namespace brelk::app {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

struct Outcome {
  int exit_code = -1;
  std::string stderr_text;
};

// Runs the real executable with exactly the given environment; standard error goes to a file.
Outcome run_program(const std::map<std::string, std::string>& environment, const fs::path& folder,
                    std::vector<std::string> arguments = {}) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : environment) {
    entries.push_back(name + "=" + value);
  }
  // The program opens its window on the test display and closes it at once; without a session bus it
  // runs on its own, so parallel runs do not meet.
  if (const char* display = std::getenv("DISPLAY")) {
    entries.push_back(std::string("DISPLAY=") + display);
  }
  entries.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
  entries.push_back("BRELK_TEST_CLOSE_AFTER=0");
  // No splash: the start shows its window at once and asks no update feed.
  entries.push_back("BRELK_NO_SPLASH=1");
  entries.push_back("NO_AT_BRIDGE=1");
  entries.push_back("GTK_USE_PORTAL=0");
  // Keep the sanitizers' settings of the test run.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      entries.push_back(std::string(name) + "=" + value);
    }
  }
  std::vector<char*> envp;
  for (std::string& entry : entries) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  fs::path err = folder / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = BRELK_PROGRAM;
  std::vector<char*> argv = {program.data()};
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  Outcome run;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.stderr_text = read_file(err);
  return run;
}

class Program : public testing::Test {
 protected:
  Program() {
    std::string pattern = (fs::path(testing::TempDir()) / "brelk-program-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  ~Program() override { fs::remove_all(dir_); }

  fs::path log_path() const { return dir_ / ".local/share/Zorv Brelk/logs/brelk.log"; }

  fs::path dir_;
};

const std::string kStarted = std::string(build::kProductName) + " " + build::kVersion + " started";

TEST_F(Program, StartsAndItsFirstLogLineSaysSo) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "the program opens its window: needs the test display (scripts/with-test-services)";
  }
  EXPECT_EQ(kStarted, "Zorv Brelk 0.5.14 started");
  for (int start = 1; start <= 2; ++start) {
    Outcome run = run_program({{"HOME", dir_.string()}}, dir_);
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
    EXPECT_TRUE(first_line(run.stderr_text).ends_with(" INFO zorv_brelk::start: " + kStarted))
        << run.stderr_text;
  }
  // A second start appends its own line to the same file.
  std::string log = read_file(log_path());
  EXPECT_TRUE(first_line(log).ends_with(kStarted)) << log;
  EXPECT_NE(log.find(kStarted, log.find('\n')), std::string::npos) << log;
}

// What each set-up step did is checked in-process on the recording shell; here the real shell runs the hook
// with every option and the timed close still ends the program.
TEST_F(Program, AStartWithEverySetUpOptionEndsByItsTimedClose) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "the program opens its window: needs the test display (scripts/with-test-services)";
  }
  Outcome run = run_program({{"HOME", dir_.string()}, {"BRELK_OPEN_ROOM", "!room:hs"}}, dir_,
                            {"--lab-voice-test", "mic", "--lab-login", "lab-user"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("zorv_brelk::setup: setup: timed close of the main window"),
            std::string::npos)
      << run.stderr_text;
}

TEST_F(Program, StartsItsConnectionRouterUnlessTheProcessHasAProxy) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "the program opens its window: needs the test display (scripts/with-test-services)";
  }
  const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
      {{{"HOME", dir_.string()}}, "route: local proxy on 127.0.0.1:"},
      {{{"HOME", dir_.string()}, {"HTTPS_PROXY", "http://proxy.example.org:3128"}},
       "route: the system has its own proxy, staying out of the way"},
  };
  for (const auto& [environment, line] : cases) {
    Outcome run = run_program(environment, dir_);
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find(line), std::string::npos) << run.stderr_text;
  }
}

TEST_F(Program, WithoutAWritableLogFolderLogsToStandardErrorOnly) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "the program opens its window: needs the test display (scripts/with-test-services)";
  }
  Outcome run = run_program({{"HOME", "/proc"}}, dir_);
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_TRUE(first_line(run.stderr_text).ends_with(kStarted)) << run.stderr_text;
}

TEST_F(Program, ReportsBadFilterDirectivesAndKeepsErrorsOnly) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "the program opens its window: needs the test display (scripts/with-test-services)";
  }
  Outcome run = run_program({{"HOME", dir_.string()}, {"BRELK_LOG", "lots!"}}, dir_);
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  // The close writes its own line, not through the log, when it finds the state busy (as a loaded machine
  // can make it at once after start-up); no log line may follow the filter's.
  const std::string filter_line = "log filter: ignoring `lots!`: not a level or a target\n";
  const std::string busy_close_line = "brelk: window closed during a call — UI unloaded, voice continues\n";
  EXPECT_TRUE(run.stderr_text == filter_line || run.stderr_text == filter_line + busy_close_line)
      << run.stderr_text;
  EXPECT_EQ(read_file(log_path()), "");
}

TEST_F(Program, EndsWith101WhenTheSubscriberCannotBeInstalled) {
  Outcome run = run_program({{"HOME", dir_.string()}, {"BRELK_TEST_SUBSCRIBER_TAKEN", "1"}}, dir_);
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_EQ(run.stderr_text,
            "Unable to install global subscriber: a global subscriber is already installed\n");
}

}  // namespace
}  // namespace brelk::app
