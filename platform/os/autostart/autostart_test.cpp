/*
 * Checks the autostart commands at two levels. The first tests run on an in-memory store whose
 * failures can be switched on, which isolates the rules for defaults, read-back and error text.
 * The fixture tests then use the real file store in a temporary folder, with the environment
 * lookups redirected there, to check the file's text, its escaping and its removal. Each test
 * passes the executable path explicitly, so results do not depend on where the test program lives.
 */
#include "platform/os/autostart/autostart.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "base/env/env.h"
#include "base/fs/atomic_file.h"

namespace brelk::autostart {
namespace {

// The space in the folder name makes the expected command lines depend on quoting.
const std::filesystem::path kExe = "/opt/Zorv Brelk/zorv-brelk";

// The stored command line in memory, with switchable failures.
class FakeStore : public Store {
 public:
  std::optional<std::string> entry;
  bool fail_write = false, fail_remove = false, fail_query = false;
  int writes = 0;

  Result<std::optional<std::string>> query() override {
    if (fail_query)
      return fail("unreadable");
    return entry;
  }
  Result<void> write(std::string_view line) override {
    // Counted before the failure check, so the number covers attempts and not just stored lines.
    ++writes;
    if (fail_write)
      return fail("read-only");
    entry = std::string(line);
    return {};
  }
  Result<void> remove() override {
    if (fail_remove)
      return fail("busy");
    entry.reset();
    return {};
  }
};

TEST(Startup, NoEntryReadsOffAndMinimized) {
  FakeStore store;
  auto state = startup_command(store, std::nullopt, std::nullopt, kExe);
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->enabled);
  EXPECT_TRUE(state->minimized);
  // A request that changes nothing must not create or rewrite the entry.
  EXPECT_EQ(store.writes, 0);
}

TEST(Startup, EnableShownWritesWithoutTheSwitch) {
  FakeStore store;
  auto state = startup_command(store, true, false, kExe);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->enabled);
  EXPECT_FALSE(state->minimized);
  EXPECT_EQ(store.entry, "\"/opt/Zorv Brelk/zorv-brelk\"");
}

// The missing `enable` is read from the store as off, so the request becomes a removal. The choice
// has no place to live without an entry, and the answer falls back to minimized.
TEST(Startup, OnlyMinimizedFalseWhileOffCannotBeKept) {
  FakeStore store;
  auto state = startup_command(store, std::nullopt, false, kExe);
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->enabled);
  EXPECT_TRUE(state->minimized);
}

TEST(Startup, OnlyMinimizedTrueWhileOnRewritesWithTheSwitch) {
  FakeStore store;
  store.entry = "\"/old/path\"";
  auto state = startup_command(store, std::nullopt, true, kExe);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->enabled);
  EXPECT_TRUE(state->minimized);
  // The rewrite takes the current executable as well as the switch, so the old path is gone.
  EXPECT_EQ(store.entry, "\"/opt/Zorv Brelk/zorv-brelk\" --minimized");
}

TEST(Startup, AFailedWriteIsRegistry) {
  FakeStore store;
  store.fail_write = true;
  auto state = startup_command(store, true, true, kExe);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().message(), "registry");
}

TEST(Autostart, FirstEnableStartsHidden) {
  FakeStore store;
  auto enabled = autostart_command(store, true, kExe);
  ASSERT_TRUE(enabled);
  EXPECT_TRUE(*enabled);
  // No entry reads as minimized, and that default is carried into the new command line.
  EXPECT_EQ(store.entry, "\"/opt/Zorv Brelk/zorv-brelk\" --minimized");
}

// The existing line lacks the switch, which reads as "shown"; enabling again refreshes the path
// and keeps that choice.
TEST(Autostart, ReEnableKeepsTheShownChoice) {
  FakeStore store;
  store.entry = "\"/old\"";
  ASSERT_TRUE(autostart_command(store, true, kExe));
  EXPECT_EQ(store.entry, "\"/opt/Zorv Brelk/zorv-brelk\"");
}

TEST(Autostart, DisableWithoutEntrySucceeds) {
  FakeStore store;
  auto enabled = autostart_command(store, false, kExe);
  ASSERT_TRUE(enabled);
  EXPECT_FALSE(*enabled);
}

TEST(Autostart, NoArgumentOnlyAnswers) {
  FakeStore store;
  store.entry = "\"x\"";
  EXPECT_EQ(autostart_command(store, std::nullopt, kExe), true);
  EXPECT_EQ(store.writes, 0);
}

// Removal fails in each case, so the outcome rests on the query that follows: only a successful
// read that finds no entry turns the failure into success.
TEST(Autostart, AFailedRemovalIsReportedUnlessTheEntryIsKnownGone) {
  struct Case {
    std::optional<std::string> entry;
    bool fail_query;
    bool ok;
  };
  for (const auto& c : std::vector<Case>{{std::nullopt, false, true},  // nothing was there
                                         {"\"x\"", false, false},      // still there
                                         {"\"x\"", true, false}}) {    // cannot tell: not a success
    FakeStore store;
    store.entry = c.entry;
    store.fail_remove = true;
    store.fail_query = c.fail_query;
    auto result = set_autostart(store, false, true, kExe);
    EXPECT_EQ(result.has_value(), c.ok);
    if (!result) {
      EXPECT_EQ(result.error().message(), "registry");
    }
  }
}

// Covers both defaults and the substring search. The last case has the switch as a folder name
// within the quoted path, and it still reads as minimized.
TEST(Minimized, ReadBackRules) {
  struct Case {
    std::optional<std::string> entry;
    bool fail_query;
    bool minimized;
  };
  for (const auto& c : std::vector<Case>{{std::nullopt, false, true},
                                         {"\"x\"", true, true},
                                         {"\"x\"", false, false},
                                         {"\"x\" --minimized", false, true},
                                         {"--minimized \"x\"", false, true},  // anywhere
                                         {"\"/a/--minimized/x\"", false, true}}) {
    FakeStore store;
    store.entry = c.entry;
    store.fail_query = c.fail_query;
    EXPECT_EQ(start_minimized(store), c.minimized) << c.entry.value_or("none");
  }
}

TEST(CommandLine, QuotesThePath) {
  EXPECT_EQ(command_line(std::nullopt, false), "\"zorv-brelk\"");
  // The dollar sign, quote, backtick and backslash each gain a backslash, the percent sign is
  // doubled, and the space is left to the surrounding quotes. The switch follows outside them.
  EXPECT_EQ(command_line(std::filesystem::path("/a b/$x\"y`z\\w%1"), true),
            "\"/a b/\\$x\\\"y\\`z\\\\w%%1\" --minimized");
}

// Gives each test its own folder and a store that resolves its path through the redirected
// environment.
class XdgEntry : public testing::Test {
 protected:
  XdgEntry()
      : dir_([] {
          // mkdtemp writes the chosen name over the X's in place, so it needs a mutable string and
          // not a literal.
          std::string pattern = (std::filesystem::temp_directory_path() / "brelk-autostart-XXXXXX").string();
          return std::filesystem::path(::mkdtemp(pattern.data()));
        }()),
        env_([this](std::string_view name) -> std::optional<std::string> {
          // Takes precedence over HOME in the store, so the entry lands under `config/autostart`
          // and not `.config/autostart`.
          if (name == "XDG_CONFIG_HOME")
            return (dir_ / "config").string();
          if (name == "HOME")
            return dir_.string();
          return std::nullopt;
        }) {}
  ~XdgEntry() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path entry() const { return dir_ / "config" / "autostart" / "zorv-brelk.desktop"; }

  // Declared before `env_` because members are built in this order and the environment callback
  // reads `dir_`.
  std::filesystem::path dir_;
  env::ScopedSource env_;
  XdgStore store_;
};

TEST_F(XdgEntry, OnMinimizedOffRoundTrip) {
  const std::filesystem::path exe = "/opt/Zorv Brelk/bin\\x/zorv-brelk";
  auto state = startup_command(store_, true, true, exe);
  ASSERT_TRUE(state) << state.error().message();
  EXPECT_TRUE(state->enabled);
  EXPECT_TRUE(state->minimized);
  auto text = fs::read_file(entry());
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text->find("\nType=Application\n"), std::string::npos);
  // The quoted-argument escape of the backslash, then the string escape of both backslashes.
  EXPECT_NE(text->find("\nExec=\"/opt/Zorv Brelk/bin\\\\\\\\x/zorv-brelk\" --minimized\n"), std::string::npos)
      << *text;
  // Reading back removes the string escape only: the single backslash of the path shows as two, as
  // the argument quoting left it.
  EXPECT_EQ(store_.query().value(), "\"/opt/Zorv Brelk/bin\\\\x/zorv-brelk\" --minimized");

  // With `enable` left out, the existing entry supplies "on", so the file is rewritten without the
  // switch.
  state = startup_command(store_, std::nullopt, false, exe);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->enabled);
  EXPECT_FALSE(state->minimized);

  state = startup_command(store_, false, std::nullopt, exe);
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->enabled);
  // The shown choice went with the file, so the answer is the default again.
  EXPECT_TRUE(state->minimized);
  EXPECT_FALSE(std::filesystem::exists(entry()));
  EXPECT_EQ(autostart_command(store_, false, exe), false);  // nothing left to delete
}

TEST_F(XdgEntry, AHandWrittenEntryIsRead) {
  std::filesystem::create_directories(entry().parent_path());
  // Exercises the parser on a comment line, spaces around the equals sign and a second group. If
  // the Exec under `[Other]` were taken, the switch would be lost and the minimized check would
  // fail.
  ASSERT_TRUE(fs::write_file_atomic(entry(), std::string_view("# mine\n[Desktop Entry]\nName=x\nExec = brelk "
                                                              "--minimized --lab-share\n[Other]\nExec=y\n")));
  EXPECT_TRUE(autostart_enabled(store_));
  EXPECT_TRUE(start_minimized(store_));
  // Hidden stands after Exec here, so a command already found must still be discarded.
  ASSERT_TRUE(fs::write_file_atomic(entry(), std::string_view("[Desktop Entry]\nExec=brelk\nHidden=true\n")));
  EXPECT_FALSE(autostart_enabled(store_));
}

TEST_F(XdgEntry, AnEntryThatCannotBeRemovedIsAFailure) {
  // A non-empty folder in the entry's place can neither be removed nor read (root ignores permissions).
  std::filesystem::create_directories(entry() / "inside");
  // The removal fails, and the query behind it finds a folder that it cannot read as a file, so
  // absence is not proved and the failure stands.
  auto result = autostart_command(store_, false, "/x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "registry");
  EXPECT_TRUE(std::filesystem::exists(entry()));
}

}  // namespace
}  // namespace brelk::autostart
