// The real program started against the update feed double: the splash phases, a signed package found,
// downloaded, verified and installed over the program's files, then the restart into the new program;
// a tampered package refused with the installed files as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/updates/archive.h"
#include "testing/updates/feed_server.h"
#include "testing/updates/signing.h"

namespace brelk::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_updates::ArchiveEntry;
using testing_updates::FeedServer;
using testing_updates::read_whole_file;
using testing_updates::TestSigner;

constexpr std::chrono::seconds kDeadline{90};  // a sanitizer build under a loaded machine
constexpr std::string_view kOffered = "999.0.0";
// What the package puts in the program's place: the restart runs it, and it says so.
constexpr std::string_view kNewProgram = "#!/bin/sh\necho \"new program started: $*\" >&2\n";

const TestSigner& signer() {
  static const TestSigner s;
  return s;
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The program as a child process: its standard error read through a pipe, its end seen through a
// process descriptor, so waiting is polling on both with a deadline.
class Child {
 public:
  Child(const fs::path& program, const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
      return;
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) {
      entries.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : entries) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argv_text) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    output_ = pipe_fds[0];
    if (pid_ > 0) {
      process_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
  }

  ~Child() {
    if (pid_ > 0 && !exit_code_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {output_, process_}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  bool started() const { return pid_ > 0 && process_ >= 0; }

  // Reads standard error until it holds `needle`, the output ends, or the deadline passes.
  bool read_until(std::string_view needle, Clock::time_point deadline) {
    while (text_.find(needle) == std::string::npos) {
      if (output_closed_) {
        return false;
      }
      pollfd wait{output_, POLLIN, 0};
      int ready = ::poll(&wait, 1, remaining_ms(deadline));
      if (ready <= 0) {
        return false;  // the deadline passed
      }
      char buffer[4096];
      auto got = ::read(output_, buffer, sizeof buffer);
      if (got <= 0) {
        output_closed_ = true;
      } else {
        text_.append(buffer, static_cast<std::size_t>(got));
      }
    }
    return true;
  }

  // The exit code once the process has ended, none when the deadline passed first.
  std::optional<int> wait_exit(Clock::time_point deadline) {
    pollfd wait{process_, POLLIN, 0};
    if (!exit_code_ && ::poll(&wait, 1, remaining_ms(deadline)) == 1) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return exit_code_;
  }

  const std::string& text() const { return text_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  int process_ = -1;
  bool output_closed_ = false;
  std::string text_;
  std::optional<int> exit_code_;
};

class UpdateAtStart : public testing::Test {
 protected:
  UpdateAtStart() {
    std::string pattern = (fs::path(testing::TempDir()) / "brelk-update-start-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    fs::create_directories(install_dir());
    // The installed program: a link to the built one where the folders share a file system. The
    // install renames new files into place, so the built program itself is never written.
    std::error_code linked;
    fs::create_hard_link(BRELK_PROGRAM, program(), linked);
    if (linked) {
      fs::copy_file(BRELK_PROGRAM, program());
    }
    installed_size_ = fs::file_size(program());
  }
  ~UpdateAtStart() override { fs::remove_all(dir_); }

  fs::path install_dir() const { return dir_ / "install"; }
  fs::path program() const { return install_dir() / "zorv-brelk"; }

  static std::string package() {
    return testing_updates::make_tar_gz(
        {{"zorv-brelk", std::string(kNewProgram), ArchiveEntry::Type::file, 0755},
         {"share/notes.txt", "what is new"}});
  }

  std::map<std::string, std::string> environment() const {
    fs::path home = dir_ / "home";
    std::map<std::string, std::string> env{
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / ".config").string()},
        {"XDG_DATA_HOME", (home / ".local/share").string()},
        {"XDG_CACHE_HOME", (home / ".cache").string()},
        // Without a session bus the program runs on its own, so parallel runs do not meet.
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
        {"NO_AT_BRIDGE", "1"},
        {"GTK_USE_PORTAL", "0"},
        {"BRELK_NO_TRAY", "1"},
        {"BRELK_UPDATE_URL", feed_.url()},
        {"BRELK_UPDATE_PUBKEY", signer().public_key_setting()},
        {"BRELK_LOG", "info,zorv_brelk::splash=debug"},
    };
    for (const char* name : {"DISPLAY", "XDG_RUNTIME_DIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) {
        env[name] = value;
      }
    }
    return env;
  }

  // The names in the install folder.
  std::vector<std::string> installed_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(install_dir())) {
      names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
  }

  fs::path dir_;
  std::uintmax_t installed_size_ = 0;
  FeedServer feed_;
};

// Where each of the lines lies in the text, in order; npos for the first one missing or out of order.
std::size_t in_order(const std::string& text, const std::vector<std::string_view>& lines) {
  std::size_t at = 0;
  for (auto line : lines) {
    at = text.find(line, at);
    if (at == std::string::npos) {
      return at;
    }
  }
  return at;
}

TEST_F(UpdateAtStart, InstallsASignedPackageAndStartsTheNewProgram) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "the program opens its windows: needs the test display (scripts/with-test-services)";
  }
  feed_.publish(kOffered, package(), signer());
  auto deadline = Clock::now() + kDeadline;
  Child child(program(), {"--keep-this"}, environment());
  ASSERT_TRUE(child.started());

  ASSERT_TRUE(child.read_until("new program started: --keep-this", deadline)) << child.text();
  EXPECT_EQ(child.wait_exit(deadline), 0) << child.text();
  EXPECT_NE(in_order(child.text(),
                     {"splash: phase checking", "splash: phase downloading", "splash: phase installing",
                      "update: restarting " + program().string(), "new program started"}),
            std::string::npos)
      << child.text();
  EXPECT_EQ(child.text().find("startup update:"), std::string::npos) << child.text();
  EXPECT_EQ(feed_.hits("/packages/brelk-999.0.0.pkg"), 1);

  // The program's files were replaced, with no staging left behind.
  EXPECT_EQ(read_whole_file(program()), kNewProgram);
  EXPECT_EQ(read_whole_file(install_dir() / "share/notes.txt"), "what is new");
  EXPECT_EQ(installed_names(), (std::vector<std::string>{"share", "zorv-brelk"}));
}

TEST_F(UpdateAtStart, RefusesATamperedPackageAndStartsAsItWas) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "the program opens its windows: needs the test display (scripts/with-test-services)";
  }
  feed_.publish(kOffered, package(), signer());
  auto tampered = package();
  tampered[tampered.size() / 2] ^= 0x01;
  feed_.set("/packages/brelk-999.0.0.pkg", {200, tampered});
  auto deadline = Clock::now() + kDeadline;
  Child child(program(), {}, environment());
  ASSERT_TRUE(child.started());

  ASSERT_TRUE(child.read_until("splash: phase connecting", deadline)) << child.text();
  EXPECT_NE(in_order(child.text(), {"splash: phase checking", "splash: phase downloading",
                                    "startup update: the package does not match its signature",
                                    "splash: phase connecting"}),
            std::string::npos)
      << child.text();
  EXPECT_EQ(child.text().find("splash: phase installing"), std::string::npos) << child.text();
  EXPECT_EQ(child.text().find("update: restarting"), std::string::npos) << child.text();
  EXPECT_FALSE(child.wait_exit(Clock::now())) << "the program goes on with its current version";

  EXPECT_EQ(installed_names(), (std::vector<std::string>{"zorv-brelk"}));
  EXPECT_EQ(fs::file_size(program()), installed_size_);
}

}  // namespace
}  // namespace brelk::app
