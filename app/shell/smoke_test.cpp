// The real window under the test display: the main window loads the fixture page from the embedded
// table, its script calls commands through the IPC scheme and receives an event; a second start
// hands its link over and ends with 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/fake_notifications.h"
#include "testing/updates/feed_server.h"

namespace brelk::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A running child process whose standard output is read line by line.
class Child {
 public:
  // Starts the program with exactly the given environment; nothing is inherited from the test
  // process. The arguments are taken by value because the spawn call wants writable strings.
  Child(std::vector<std::string> argv, const std::map<std::string, std::string>& environment,
        const std::string& error_file = "/dev/null") {
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) {
      entries.push_back(name + "=" + value);
    }
    // Pointers are taken only once all entries are in place. Growing the vector afterwards could
    // move the strings and leave these pointers dangling.
    std::vector<char*> envp;
    for (auto& entry : entries) {
      envp.push_back(entry.data());
    }
    // Both arrays must end with a null pointer, which is how the spawn call finds their length.
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (auto& arg : argv) {
      args.push_back(arg.data());
    }
    args.push_back(nullptr);
    int fds[2];
    // Close-on-exec keeps both pipe ends out of this child and of children started later. The copy
    // made onto standard output below does not carry that flag, so it stays open in the child.
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // Appending lets the program and its helper processes share one file without overwriting each
    // other's lines.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    EXPECT_EQ(posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()), 0);
    // Our copy of the write end is closed next. While it stayed open, reading would never reach
    // the end of the output, even after the child has gone.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    // A child that was already waited for must not be signalled, because its process id may belong
    // to another process by then.
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }

  // The next line, or nothing when the output ends or the deadline passes.
  std::optional<std::string> line(std::chrono::steady_clock::duration limit) {
    // The deadline is fixed once, so output that trickles in without a newline cannot extend the
    // wait.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      // The buffer is searched before the clock is checked, so a line that was already read is
      // returned even when no time is left. After reading "a\nb" the call returns "a" and "b"
      // waits for its newline.
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        // The transcript holds only the lines handed out, not what is still in the buffer.
        transcript_ += text + "\n";
        return text;
      }
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return std::nullopt;
      }
      pollfd fd{out_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
        // Nothing arrived or a signal interrupted the wait; the loop decides by the deadline
        // whether to go on.
        continue;
      }
      char chunk[4096];
      ssize_t got = ::read(out_, chunk, sizeof chunk);
      // At the end of the output an unfinished last line is dropped, not returned.
      if (got <= 0) {
        return std::nullopt;
      }
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // The "smoke: " lines until the one that begins with `title`.
  std::optional<std::string> report(const std::string& title,
                                    std::chrono::steady_clock::duration limit = 60s) {
    // The trailing space makes the title match as a whole: "event" does not match "smoke:
    // event-x". It is there even when the body is empty.
    std::string prefix = "smoke: " + title + " ";
    // Other writers (the web view's helper processes) share the output and may leave a line open.
    while (auto text = line(limit)) {
      // Searches the whole line, not just its start, because of such an open line. Lines passed
      // over are consumed, so reports must be asked for in the order the program prints them. The
      // limit counts for each line, not for the whole search.
      if (auto at = text->find(prefix); at != std::string::npos) {
        return text->substr(at + prefix.size());
      }
    }
    return std::nullopt;
  }

  // Looks every 20 milliseconds. It can give an exit code only once, since the child is reaped
  // here. Nothing is returned when the limit passes.
  std::optional<int> wait(std::chrono::steady_clock::duration limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // A death by signal is told apart from an exit as shells do it: signal 9 gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::poll(nullptr, 0, 20);
    }
    return std::nullopt;
  }

  pid_t pid() const { return pid_; }
  const std::string& transcript() const { return transcript_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  std::string buffer_;
  std::string transcript_;
};

// Each test gets a temporary home, its own message bus and a hand-made environment, which a test
// may add to before it starts the program.
class ShellSmoke : public testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      // Skipping leaves this method at once and the test body does not run, but TearDown still
      // does. That is why it has to cope with an empty directory path.
      GTEST_SKIP() << "needs the test display (scripts/with-test-services)";
    }
    std::string pattern = (fs::path(testing::TempDir()) / "brelk-smoke-XXXXXX").string();
    // Replaces the X's in the string itself, so the pattern must be a writable string.
    dir_ = ::mkdtemp(pattern.data());
    // A bus of our own, so parallel tests do not meet each other's single-instance name.
    bus_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
                 std::map<std::string, std::string>{{"PATH", std::getenv("PATH")}});
    // The daemon prints its address as its first line. It does not fork, so the child we hold is
    // the daemon itself and ends when that object is destroyed.
    auto address = bus_->line(10s);
    ASSERT_TRUE(address);
    bus_address_ = *address;
    // The home and XDG paths all point into the temporary directory, so the program neither reads
    // nor changes the user's own settings.
    environment_ = {{"HOME", dir_.string()},
                    {"PATH", std::getenv("PATH")},
                    {"DISPLAY", display},
                    {"DBUS_SESSION_BUS_ADDRESS", *address},
                    {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                    {"XDG_DATA_HOME", (dir_ / "data").string()},
                    {"XDG_CACHE_HOME", (dir_ / "cache").string()},
                    {"BRELK_HOMESERVER", "https://hs.example"},
                    {"BRELK_LOG", "warn,brelk_shell::window=debug,zorv_brelk=debug"},
                    {"NO_AT_BRIDGE", "1"},
                    {"GTK_USE_PORTAL", "0"}};
    // Passed on only when set, so an unset variable does not turn into an empty one.
    for (const char* name : {"XDG_RUNTIME_DIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) {
        environment_[name] = value;
      }
    }
  }
  // The programs' standard error, shown when a test fails.
  std::string errors() const { return (dir_ / "stderr.txt").string(); }

  void TearDown() override {
    if (HasFailure()) {
      std::ifstream in(errors());
      std::string line;
      while (std::getline(in, line)) {
        // Only lines that look like the program's own or carry a log level are shown, to keep the
        // noise of other libraries out.
        if (line.find("brelk") != std::string::npos || line.find("ERROR") != std::string::npos ||
            line.find("WARN") != std::string::npos || line.find("DEBUG") != std::string::npos) {
          std::cerr << "program: " << line << "\n";
        }
      }
    }
    // The bus is stopped before its surroundings are removed.
    bus_.reset();
    if (!dir_.empty()) {
      fs::remove_all(dir_);
    }
  }

  std::string bus_address_;
  fs::path dir_;
  std::optional<Child> bus_;
  std::map<std::string, std::string> environment_;
};

// The reports are read in the order the page makes them. Moving one expectation past another would
// skip lines and wait until the limit.
TEST_F(ShellSmoke, PageLoadsCallsCommandsAndReceivesAnEvent) {
  Child app({BRELK_SMOKE_PROGRAM}, environment_, errors());
  auto csp = app.report("csp");
  ASSERT_TRUE(csp);
  EXPECT_EQ(*csp,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src "
            "'self' data: "
            "blob:; font-src 'self' data:; connect-src 'self' ipc: ipc://localhost");
  EXPECT_EQ(app.report("default-server"), "https://hs.example");
  // Echoed by the fixture's own upload command: the type header and the length of the raw body.
  EXPECT_EQ(app.report("upload"), "image/png 3");
  EXPECT_EQ(app.report("unknown"), "error 404 Command brelk_nope not found");
  EXPECT_EQ(app.report("args"),
            "error 400 invalid args `roomId` for command `brelk_send`: missing required key roomId");
  EXPECT_EQ(app.report("version"), "0.5.14");
  EXPECT_EQ(app.report("page-names"), R"(["0.5.14",{"fullscreen":false,"maximized":false}])");
  EXPECT_EQ(app.report("marker"), "main");
  EXPECT_EQ(app.report("get"), "405");
  EXPECT_EQ(app.report("current-link"), "null");
  EXPECT_EQ(app.report("plain-name"), "200");
  EXPECT_EQ(app.report("acl"), "error 403 Command plugin:window|set_size not allowed by ACL");
  // A frame of another origin inside our page reaches the bridge only to be turned away.
  auto foreign = app.report("foreign-frame");
  ASSERT_TRUE(foreign);
  // "no answer" would mean the frame never got a reply, and then the missing intruder line below
  // would prove nothing.
  EXPECT_NE(*foreign, "no answer");
  // The transcript covers the output read so far, up to the foreign frame's report.
  EXPECT_EQ(app.transcript().find("smoke: intruder"), std::string::npos);
  // The event name and its two fields, as the fixture emitted them in response to "ready".
  EXPECT_EQ(app.report("event"), R"(brelk://smoke {"hello":"мир","n":1})");
  if (HasFailure()) {
    std::cerr << "output:\n" << app.transcript();
  }
  // The page closes the main window; with nothing keeping the program, it ends with 0.
  EXPECT_EQ(app.wait(30s), 0);
  // Checked only after the program has ended, when its files have been written.
  EXPECT_TRUE(fs::exists(dir_ / "config/org.zorv.brelk/.window-state.json"));
  EXPECT_TRUE(fs::exists(dir_ / "data/applications/zorv-brelk-handler.desktop"));
  std::ifstream mime(dir_ / "config/mimeapps.list");
  std::string defaults((std::istreambuf_iterator<char>(mime)), std::istreambuf_iterator<char>());
  EXPECT_NE(defaults.find("x-scheme-handler/zorv-brelk=zorv-brelk-handler.desktop"), std::string::npos)
      << defaults;
}

TEST_F(ShellSmoke, AHiddenWindowKeepsItsPageAndSavesItsStateOnRequest) {
  environment_["SMOKE_HIDE"] = "1";
  Child app({BRELK_SMOKE_PROGRAM}, environment_, errors());
  EXPECT_EQ(app.report("saved"), "yes");
  // The page still answers after its window was hidden, and this report is what makes the fixture
  // close the window.
  EXPECT_EQ(app.report("visibility"), "hidden");
  EXPECT_EQ(app.wait(30s), 0);
}

TEST_F(ShellSmoke, ThePageChecksAndIsRefusedATamperedUpdate) {
  testing_updates::TestSigner signer;
  testing_updates::FeedServer feed;
  feed.publish("999.0.0", "package", signer);
  // Replaces the signed body with one of the same length that differs in its last letter, so a
  // size check would not notice and only the signature can.
  feed.set("/packages/brelk-999.0.0.pkg", {200, "packagf"});
  environment_["SMOKE_UPDATE"] = "1";
  environment_["BRELK_NO_SPLASH"] = "1";  // no start-up install: only the page's commands
  environment_["BRELK_UPDATE_URL"] = feed.url();
  environment_["BRELK_UPDATE_PUBKEY"] = signer.public_key_setting();
  Child app({BRELK_SMOKE_PROGRAM}, environment_, errors());
  EXPECT_EQ(app.report("update-check"), "true 999.0.0");
  auto verified = app.report("update-verify");
  ASSERT_TRUE(verified);
  EXPECT_TRUE(verified->starts_with("error 400 code:update_tampered: ")) << *verified;
  // An install hides the main window behind the splash and shows it again when it fails.
  EXPECT_EQ(app.report("update-install"), "error 400 the package does not match its signature");
  EXPECT_EQ(app.wait(30s), 0);
  // Check, verification and install together fetch the package exactly twice.
  EXPECT_EQ(feed.hits("/packages/brelk-999.0.0.pkg"), 2);
  std::ifstream in(errors());
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("splash: phase downloading"), std::string::npos) << log;
  // The window steps, in the order the main thread ran them.
  std::size_t at = 0;
  for (auto line : {"window: created splash", "window: hiding main", "splash: phase done"}) {
    // Each search starts where the previous step was found, so a step that is logged too early
    // counts as missing.
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " missing from\n" << log;
  }
}

TEST_F(ShellSmoke, TrayNeedsAHostAndANotificationClickComesBack) {
  // Joins the test's own bus and must hold the notification name before the program starts. Being
  // declared first, it also outlives the program.
  FakeNotificationServer server(bus_address_);
  ASSERT_TRUE(server.owns_name());
  environment_["SMOKE_NOTIFY"] = "1";
  Child app({BRELK_SMOKE_PROGRAM}, environment_, errors());
  // No tray host runs on this bus, so creating the tray fails, and the program is expected to
  // carry on to the notification.
  EXPECT_EQ(app.report("tray"), "not available on this system");
  EXPECT_EQ(app.report("notification-click"), R"({"room":"!r:x"})");
  EXPECT_EQ(server.summaries(), std::vector<std::string>{"Новое сообщение"});
}

TEST_F(ShellSmoke, SecondStartHandsItsLinkOverAndEndsWithZero) {
  environment_["SMOKE_STAY"] = "1";
  Child first({BRELK_SMOKE_PROGRAM}, environment_, errors());
  // Waits until the first program is fully up. A second one started earlier might become the first
  // instance itself.
  ASSERT_TRUE(first.report("event"));
  Child second({BRELK_SMOKE_PROGRAM, "zorv-brelk://t/AbC123"}, environment_);
  EXPECT_EQ(second.wait(30s), 0);
  // Once through the deep-link event (normalised) and once directly (as typed).
  EXPECT_EQ(first.report("join-link", 30s), "zorv-brelk://t/AbC123");
  EXPECT_EQ(first.report("join-link", 30s), "zorv-brelk://t/AbC123");
  // A later start without a link must hand over and end in the same way.
  Child third({BRELK_SMOKE_PROGRAM, "--minimized"}, environment_);
  EXPECT_EQ(third.wait(30s), 0);
  ::kill(first.pid(), SIGTERM);
}

}  // namespace
}  // namespace brelk::app
