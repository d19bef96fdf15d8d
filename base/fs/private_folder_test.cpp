/*
 * Takes one folder tree through creation, widening and renewed narrowing, then writes files into
 * it, reading the mode bits back from the disk along the way.
 */
#include "base/fs/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs/atomic_file.h"

namespace brelk::fs {
namespace {

// The mask drops the file type but keeps the setuid, setgid and sticky bits, so a stray one would
// fail the comparison too.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class PrivateFiles : public testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("brelk-private-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(PrivateFiles, FoldersAndFilesAreTheOwnersAlone) {
  const auto folder = root_ / "org.zorv.brelk" / "outbox";
  // An error_code is true when it holds an error, so ASSERT_FALSE demands success here, the
  // reverse of the Result checks below.
  ASSERT_FALSE(create_private_folder(folder));
  for (const auto& path : {root_, root_ / "org.zorv.brelk", folder}) {
    EXPECT_EQ(mode_of(path), 0700u) << path;
  }
  // A folder an older version made open to others is narrowed.
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  ASSERT_FALSE(create_private_folder(folder));
  EXPECT_EQ(mode_of(folder), 0700u);

  ASSERT_TRUE(write_file_atomic(folder / "outbox.json", std::string_view("{}")));
  EXPECT_EQ(mode_of(folder / "outbox.json"), 0600u);
  // A temporary left open to others by a crash does not pass its mode on.
  ASSERT_TRUE(write_file_atomic(folder / "next.tmp", std::string_view("x")));
  std::filesystem::permissions(folder / "next.tmp", std::filesystem::perms(0644));
  // The temporary for next.json is next.tmp, so this write meets the file just widened to 0644.
  ASSERT_TRUE(write_file_atomic(folder / "next.json", std::string_view("{}")));
  EXPECT_EQ(mode_of(folder / "next.json"), 0600u);
}

}  // namespace
}  // namespace brelk::fs
