/*
 * Checks that replacing a file leaves whole content behind: after two writes in a row, after a
 * write that fails, and after a writer is killed in its loop. A missing file must also be reported
 * as an error. The fixture gives each test a directory named after the process and the test,
 * emptied before it runs and removed after.
 */
#include "base/fs/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace brelk::fs {
namespace {

class AtomicFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("brelk-atomic-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(AtomicFile, ReplacesTheFileThroughATemporaryBesideIt) {
  auto target = dir_ / "outbox.json";
  ASSERT_TRUE(write_file_atomic(target, std::string_view("first")));
  ASSERT_TRUE(write_file_atomic(target, std::string_view("second")));
  EXPECT_EQ(read_file(target), "second");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "outbox.tmp"));
}

TEST_F(AtomicFile, AFailedWriteLeavesThePreviousContent) {
  auto target = dir_ / "notify.json";
  ASSERT_TRUE(write_file_atomic(target, std::string_view("old")));
  std::filesystem::create_directory(dir_ / "notify.tmp");  // the temporary cannot be created
  auto result = write_file_atomic(target, std::string_view("new"));
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message().find("cannot create"), std::string::npos);
  EXPECT_EQ(read_file(target), "old");
}

TEST_F(AtomicFile, AKilledWriterNeverLeavesATornFile) {
  // A child rewrites the file in a loop with one of two complete contents; it is killed at arbitrary
  // moments and the file must always hold one of them in full.
  auto target = dir_ / "state.json";
  // Each content is 256 KiB of one letter, so a short file or a mix of the two equals neither
  // string.
  const std::string a(256 * 1024, 'a');
  const std::string b(256 * 1024, 'b');
  ASSERT_TRUE(write_file_atomic(target, std::string_view(a)));
  for (int round = 0; round < 5; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      for (int i = 0;; ++i) {
        (void)write_file_atomic(target, std::string_view(i % 2 ? a : b));
        // The byte goes out once, after four finished writes (i = 0 to 3), so the kill comes while
        // the loop is well under way. The loop has no end of its own; the signal ends the child.
        if (i == 3) {
          (void)::write(ready[1], "x", 1);
        }
      }
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);  // the child is mid-way through its writes
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // waitpid has returned, so the child is gone and nothing writes while the file is read.
    auto content = read_file(target);
    ASSERT_TRUE(content);
    EXPECT_TRUE(*content == a || *content == b) << "torn file of " << content->size() << " bytes";
  }
}

TEST_F(AtomicFile, ReadingAMissingFileIsAnError) {
  EXPECT_FALSE(read_file(dir_ / "missing"));
}

}  // namespace
}  // namespace brelk::fs
