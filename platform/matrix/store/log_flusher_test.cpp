/*
 * Counts the flushes that reach the disk for a file that exists, and checks that a missing file
 * gives none and is not created.
 */
#include "platform/matrix/store/log_flusher.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/log/test_temp_dir.h"

namespace brelk::matrix::store {
namespace {

TEST(LogFlusher, EachRequestIsServedAndRequestsDuringAFlushAreServedByOneMore) {
  log::testing_support::TempDir folder;
  const auto file = folder.path() / "store.db-wal";
  std::ofstream(file) << "frames";
  // The flusher opens the file when it is made, so the file has to be there first.
  LogFlusher flusher(file);
  EXPECT_EQ(flusher.flushed(), 0u);
  flusher.flush_soon();
  flusher.wait_until_idle();
  EXPECT_EQ(flusher.flushed(), 1u);
  for (int n = 0; n < 50; ++n)
    flusher.flush_soon();
  flusher.wait_until_idle();
  // One flush is already counted. The fifty requests add at least one and at most one each, so the
  // total lies between 2 and 51, depending on how many arrive during a flush.
  EXPECT_GE(flusher.flushed(), 2u);
  EXPECT_LE(flusher.flushed(), 51u);
}

TEST(LogFlusher, AFileThatIsNotThereIsLeftAlone) {
  log::testing_support::TempDir folder;
  const auto file = folder.path() / "missing.db-wal";
  LogFlusher flusher(file);
  flusher.flush_soon();
  flusher.wait_until_idle();
  EXPECT_EQ(flusher.flushed(), 0u);
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace brelk::matrix::store
