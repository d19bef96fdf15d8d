/*
 * Checks the launcher by what reaches the programs it calls. A script named xdg-open, placed first
 * in PATH, writes its arguments to a file, and a fake file manager on a private bus records the
 * URIs it is asked to show. The fake serves its calls on a thread of its own, while the test
 * thread iterates the default main context, where the launcher's D-Bus answer arrives. PATH and
 * the bus address belong to the whole process, so they are set before the launcher is used.
 */
#include "platform/os/launcher.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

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
  // Each round handles the pending events without blocking and then sleeps 10 ms, so 1000 rounds
  // take about ten seconds. The condition is asked once more at the end, so one met in the last
  // round still counts.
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
    // mkdtemp writes the final name over the X characters, so it needs a buffer it may change.
    dir_ = ::mkdtemp(pattern.data());
    // A stand-in for xdg-open that writes down the arguments it was given, one a line.
    fs::create_directories(dir_ / "bin");
    // The script fills args.tmp and then renames it, so a test that sees `args` sees the complete
    // list. The temporary stream is closed at the end of this statement, before the script can be
    // started.
    std::ofstream(dir_ / "bin/xdg-open")
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (dir_ / "args.tmp").string()
        << "\"\nmv \"" << (dir_ / "args.tmp").string() << "\" \"" << (dir_ / "args").string() << "\"\n";
    fs::permissions(dir_ / "bin/xdg-open", fs::perms::owner_all);
    // The script's folder goes in front of the old PATH instead of replacing it, since the script
    // itself has to find mv.
    old_path_ = std::getenv("PATH");
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // The launcher does not wait for the script, so the wait is here. If the script never runs, the
  // result is an empty string after about ten seconds.
  std::string arguments() {
    iterate_until([&] { return fs::exists(dir_ / "args"); });
    return read_file(dir_ / "args");
  }

  fs::path dir_;
  std::string old_path_;
};

TEST_F(LauncherTest, LinksReachTheOpenerAsOneArgumentWithoutAShell) {
  auto launcher = system_launcher();
  // A shell would act on the `&`, `$(`, `;`, backquotes and `|` in this link; finding it unchanged
  // on a single line shows that none did.
  std::string url = "https://example.org/a?b=1&c=$(touch%20x);`id`|cat";
  ASSERT_TRUE(launcher->open_url(url));
  EXPECT_EQ(arguments(), url + "\n");
}

TEST_F(LauncherTest, RevealWithoutAFileManagerOpensTheFolder) {
  // No session bus here: the folder is opened instead.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // A copy, because the pointer from getenv may no longer be good after the setenv below.
  std::string saved = bus != nullptr ? bus : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  fs::create_directories(dir_ / "logs dir");
  std::ofstream(dir_ / "logs dir/brelk.log") << "x";
  auto launcher = system_launcher();
  // With no usable bus address, g_bus_get_sync gives null and reveal starts xdg-open directly,
  // without a callback.
  auto revealed = launcher->reveal(dir_ / "logs dir/brelk.log");
  // The variable is put back before the assertions, because a failed ASSERT leaves the test at
  // once. If it was absent before, it is removed and not set to an empty string.
  if (bus != nullptr) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ASSERT_TRUE(revealed);
  EXPECT_EQ(arguments(), (dir_ / "logs dir").string() + "\n");
}

// A file manager on a private session bus that writes down what it was asked to show.
class FakeFileManager {
 public:
  // Blocks until the serving thread has registered its object and asked for the bus name, so a
  // request from the launcher cannot come too early. Waiting for `started_` under the mutex also
  // makes the earlier write to `loop_` visible to the destructor.
  explicit FakeFileManager(const std::string& address) {
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return started_; });
  }
  // The join must come before the members go: on_call and the end of serve still use them on the
  // other thread.
  ~FakeFileManager() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  // Returns a copy made under the lock, as on_call may be adding entries on its own thread.
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  void serve(const std::string& address) {
    // GDBus runs an object's handlers in the context that was the thread default at registration,
    // so this one must be pushed first to have on_call run on this thread.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    // A connection of its own, not the shared one from g_bus_get_sync, so closing it in this
    // function leaves the launcher's connection alone.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // GDBus checks incoming calls against this description, so on_call can unpack its parameters
    // without testing their types.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        R"(<node><interface name="org.freedesktop.FileManager1"><method name="ShowItems">
           <arg type="as" direction="in"/><arg type="s" direction="in"/></method></interface></node>)",
        nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeFileManager::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    // The name is requested after the object is registered, so a caller that finds the name also
    // finds the object.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) {
      g_variant_unref(reply);
    }
    {
      std::lock_guard lock(mutex_);
      started_ = true;
    }
    ready_.notify_all();
    g_main_loop_run(loop_);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeFileManager*>(data);
    GVariantIter* uris = nullptr;
    const char* startup = nullptr;
    // The `&` formats borrow text from `parameters`; the iterator is the one thing to free here,
    // and emplace_back makes the copies that stay.
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    const char* uri = nullptr;
    std::lock_guard lock(self->mutex_);
    while (g_variant_iter_next(uris, "&s", &uri)) {
      self->shown_.emplace_back(uri);
    }
    g_variant_iter_free(uris);
    // The empty reply completes the launcher's call as a success, which keeps it from opening the
    // folder.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  std::vector<std::string> shown_;
};

TEST_F(LauncherTest, RevealAsksTheFileManagerToSelectTheFile) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The daemon prints its address on standard output, which here leads into the pipe.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
  pid_t daemon = 0;
  if (posix_spawnp(&daemon, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    GTEST_SKIP() << "no dbus-daemon";
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string address;
  char c = 0;
  // The address ends at the first newline. This process has closed its own write end, so a daemon
  // that exits early ends the loop instead of leaving it waiting.
  while (::read(fds[0], &c, 1) == 1 && c != '\n') {
    address += c;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  {
    // The inner block makes the fake manager close its connection before the daemon is stopped.
    FakeFileManager manager(address);
    fs::create_directories(dir_ / "logs dir");
    std::ofstream(dir_ / "logs dir/журнал #1.log") << "x";
    auto launcher = system_launcher();
    ASSERT_TRUE(launcher->reveal(dir_ / "logs dir/журнал #1.log"));
    EXPECT_TRUE(iterate_until([&] { return !manager.shown().empty(); }));
    // The name holds a blank and a `#`, which would start a fragment if left bare in a URI. The
    // check for "logs%20dir" below shows that the expected text is itself escaped.
    char* expected = g_filename_to_uri((dir_ / "logs dir/журнал #1.log").c_str(), nullptr, nullptr);
    EXPECT_EQ(manager.shown(), std::vector<std::string>{expected});
    EXPECT_NE(std::string(expected).find("logs%20dir"), std::string::npos);
    g_free(expected);
    EXPECT_FALSE(fs::exists(dir_ / "args"));  // no fallback to opening the folder
  }
  ::kill(daemon, SIGTERM);
  ::waitpid(daemon, nullptr, 0);
  ::close(fds[0]);
}

}  // namespace
}  // namespace brelk::os
