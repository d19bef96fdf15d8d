/*
 * Checks where the log file is placed, when it is rotated and how it is opened, using real files
 * in temporary folders. The path tests replace the environment lookup; the others pass an explicit
 * path to prepare_log_file and inspect the folder afterwards. File sizes and first bytes show
 * which log ended up under which name.
 */
#include "base/log/log_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "base/env/env.h"
#include "base/log/test_temp_dir.h"

namespace brelk::log {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

struct PathCase {
  const char* name;
  std::map<std::string, std::string> environment;
  fs::path expected;  // empty: the temporary folder is the base
};

class LogPath : public testing::TestWithParam<PathCase> {};

TEST_P(LogPath, ChoosesTheBaseFolder) {
  const PathCase& c = GetParam();
  env::ScopedSource source([&](std::string_view name) -> std::optional<std::string> {
    auto found = c.environment.find(std::string(name));
    return found == c.environment.end() ? std::nullopt : std::optional(found->second);
  });
  // The temporary folder depends on the machine, so this expectation is computed when the test
  // runs instead of being written into the table.
  fs::path expected =
      c.expected.empty() ? fs::temp_directory_path() / "Zorv Brelk/logs/brelk.log" : c.expected;
  EXPECT_EQ(log_file_path(), expected);
}

// An empty LOCALAPPDATA still wins over HOME: joining an empty base with the rest yields a
// relative path.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogPath,
    testing::Values(PathCase{"local_app_data",
                             {{"LOCALAPPDATA", "/data/local"}, {"HOME", "/home/u"}},
                             "/data/local/Zorv Brelk/logs/brelk.log"},
                    PathCase{"local_app_data_empty_is_relative",
                             {{"LOCALAPPDATA", ""}, {"HOME", "/home/u"}},
                             "Zorv Brelk/logs/brelk.log"},
                    PathCase{"home", {{"HOME", "/home/u"}}, "/home/u/.local/share/Zorv Brelk/logs/brelk.log"},
                    PathCase{"neither_uses_temp", {}, ""}),
    [](const auto& test_case) { return test_case.param.name; });

// Writes one marker byte and lets resize_file extend the file with zeros, so a log over 5 MiB
// needs no large buffer. Only the first byte tells two files apart.
void make_file(const fs::path& path, std::uintmax_t size, char fill) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(1, fill);
  fs::resize_file(path, size);
}

struct RotationCase {
  const char* name;
  std::uintmax_t size;
  bool rotates;
};

class Rotation : public testing::TestWithParam<RotationCase> {};

TEST_P(Rotation, OnlyAboveFiveMebibytesReplacingTheOldLog) {
  TempDir dir;
  fs::path log = dir.path() / "Zorv Brelk/logs/brelk.log";
  fs::path old = dir.path() / "Zorv Brelk/logs/brelk.old.log";
  make_file(log, GetParam().size, 'L');
  make_file(old, 10, 'O');

  auto file = prepare_log_file(log);
  ASSERT_TRUE(file.has_value());
  // Shows which file the returned descriptor refers to: a fresh log after rotation, or the end of
  // the existing one.
  ASSERT_EQ(::write(file->fd(), "next\n", 5), 5);

  if (GetParam().rotates) {
    EXPECT_EQ(fs::file_size(old), GetParam().size);
    EXPECT_EQ(read_file(old).front(), 'L');
    EXPECT_EQ(read_file(log), "next\n");
  } else {
    EXPECT_EQ(fs::file_size(old), 10u);
    // Five bytes were appended, so 5'242'880 becomes 5'242'885; truncating on open would leave 5.
    EXPECT_EQ(fs::file_size(log), GetParam().size + 5);
  }
}

// The two sizes sit on either side of the limit, because rotation requires a size strictly greater
// than kRotateAbove.
INSTANTIATE_TEST_SUITE_P(Sizes, Rotation,
                         testing::Values(RotationCase{"exactly_5_mib_stays", 5'242'880, false},
                                         RotationCase{"one_byte_more_rotates", 5'242'881, true}),
                         [](const auto& test_case) { return test_case.param.name; });

TEST(Rotation, LeavesALogThatARunningInstanceWritesTo) {
  TempDir dir;
  fs::path log = dir.path() / "brelk.log";
  make_file(log, kRotateAbove + 1, 'L');
  // Holds the shared lock while the second call runs. flock locks belong to the open file
  // description, not the process, so the exclusive attempt during rotation conflicts even though
  // both opens happen in this test.
  auto running = LogFile::open(log);
  ASSERT_TRUE(running.has_value());

  auto second = prepare_log_file(log);
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(fs::exists(dir.path() / "brelk.old.log"));
  // The second caller opened the same file for appending and wrote nothing, so the size is
  // unchanged.
  EXPECT_EQ(fs::file_size(log), kRotateAbove + 1);
}

TEST(PrepareLogFile, CreatesMissingFoldersAndAppends) {
  TempDir dir;
  fs::path log = dir.path() / "a/b/Zorv Brelk/logs/brelk.log";
  // Each turn closes its file before the next begins. The second therefore meets an existing
  // folder and log, and must keep `one`.
  for (const char* line : {"one\n", "two\n"}) {
    auto file = prepare_log_file(log);
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(::write(file->fd(), line, 4), 4);
  }
  EXPECT_EQ(read_file(log), "one\ntwo\n");
  // The log may name rooms and people: for the owner alone.
  for (const auto& [path, mode] :
       {std::pair{log, fs::perms(0600)}, std::pair{log.parent_path(), fs::perms(0700)}}) {
    EXPECT_EQ(fs::status(path).permissions(), mode) << path;
  }
}

TEST(PrepareLogFile, NoFileWhenTheFolderCannotBeMade) {
  TempDir dir;
  // A regular file occupies the name of a parent folder, so creating `logs` beneath it fails and
  // no log file is opened.
  std::ofstream(dir.path() / "Zorv Brelk") << "a file where the folder should be";
  EXPECT_FALSE(prepare_log_file(dir.path() / "Zorv Brelk/logs/brelk.log").has_value());
  // A read-only file system refuses even the superuser.
  EXPECT_FALSE(prepare_log_file("/proc/.local/share/Zorv Brelk/logs/brelk.log").has_value());
}

}  // namespace
}  // namespace brelk::log
