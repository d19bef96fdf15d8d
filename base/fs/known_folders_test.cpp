/*
 * Checks the folder lookups against made-up sets of variables instead of those of the user running
 * the tests. The application data folder is checked from a table, as its lookup only joins paths.
 * The downloads lookup asks the disk, so its test builds a real home folder and adds to it step by
 * step.
 */
#include "base/fs/known_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "base/env/env.h"

namespace brelk::fs {
namespace {

env::ScopedSource environment(std::map<std::string, std::string> values) {
  // The map is captured by value because the source is used after this function's parameter is
  // gone.
  return env::ScopedSource([values](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    return it == values.end() ? std::nullopt : std::optional(it->second);
  });
}

TEST(AppDataDir, FollowsTheXdgConfigFolder) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> expected;
  };
  for (const auto& [vars, expected] : {
           // A valid XDG_CONFIG_HOME wins over HOME; an empty, relative or absent one gives way to
           // it. With neither variable an error is expected, written as nullopt.
           Case{{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/org.zorv.brelk"},
           Case{{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/org.zorv.brelk"},
           Case{{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.config/org.zorv.brelk"},
           Case{{{"HOME", "/home/u"}}, "/home/u/.config/org.zorv.brelk"},
           Case{{}, std::nullopt},
       }) {
    auto guard = environment(vars);
    auto dir = app_data_dir();
    if (expected) {
      ASSERT_TRUE(dir);
      EXPECT_EQ(dir->string(), *expected);
    } else {
      EXPECT_FALSE(dir);
    }
  }
}

TEST(DownloadsDir, UserDirsThenDownloadsThenTheHomeFolder) {
  const auto home =
      std::filesystem::temp_directory_path() / ("brelk-downloads-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home / ".config");
  auto guard = environment({{"HOME", home.string()}});
  EXPECT_EQ(*downloads_dir(), home);  // no Downloads folder: the profile folder
  std::filesystem::create_directories(home / "Downloads");
  EXPECT_EQ(*downloads_dir(), home / "Downloads");
  std::filesystem::create_directories(home / "Загрузки");
  // The temporary stream closes at the end of this statement, so the line is on file before the
  // lookup. Downloads still exists, which shows that the configured folder goes first.
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n";
  EXPECT_EQ(*downloads_dir(), home / "Загрузки");
  std::filesystem::remove_all(home);

  auto no_home = environment({});
  ASSERT_FALSE(downloads_dir());
  EXPECT_EQ(downloads_dir().error().message(), "no profile folder: HOME is not set");
}

}  // namespace
}  // namespace brelk::fs
