/*
 * Runs the checkpointer against a real store in a temporary folder and judges it by the log file's
 * size, the count of completed checkpoints and the writer's autocheckpoint setting. Commits go
 * through the fixture's writer while the copying runs on another thread, so a test waits for idle
 * or ends the checkpointer before it reads a result. The checkpointer is a local of each test and
 * so ends before the writer it refers to.
 */
#include "platform/matrix/store/wal_checkpointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "base/log/test_temp_dir.h"

namespace brelk::matrix::store {
namespace {

namespace fs = std::filesystem;

constexpr int kThresholdPages = 8;
constexpr std::uintmax_t kPageBytes = 16384;
// Each commit adds a handful of pages to the log.
const std::string kValue(3 * kPageBytes, 'v');

class WalCheckpointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.path() / "store.db";
    auto opened = Database::open(path_, "pass", "CREATE TABLE kept(n INTEGER, value BLOB);");
    ASSERT_TRUE(opened) << opened.error().chain_text();
    db_.emplace(std::move(*opened));
  }

  void commit(int n) {
    ASSERT_TRUE(db_->transaction([&] {
      return db_->run("INSERT INTO kept VALUES(?, ?)", {std::int64_t{n}, Blob{kValue}});
    }));
  }
  // A passive checkpoint leaves the file at its length and later commits overwrite it from the
  // start, so this shows the longest the log has been since it was last truncated.
  std::uintmax_t log_bytes() const {
    const fs::path log = path_.string() + "-wal";
    return fs::exists(log) ? fs::file_size(log) : 0;
  }
  // The log length at which the writer's own commits checkpoint; 0 when they leave it alone.
  std::string commits_checkpoint_at() {
    // The setting belongs to one connection, so it has to be asked of the writer itself.
    return db_->query("PRAGMA wal_autocheckpoint").value().at(0)[0].value();
  }

  // Declared before `db_`, so the store is closed before its folder goes.
  log::testing_support::TempDir folder_;
  fs::path path_;
  std::optional<Database> db_;
};

// What a log holds at most when it is checkpointed once it passes the threshold: the threshold, one
// commit's pages and the file's header.
constexpr std::uintmax_t kBoundedLogBytes = (kThresholdPages + 8) * (kPageBytes + 24) + 32;

TEST_F(WalCheckpointerTest, ManyCommitsKeepTheLogBoundedWithoutCheckpointingThemselves) {
  WalCheckpointer checkpointer(*db_, path_, "pass", kThresholdPages);
  checkpointer.wait_until_idle();
  EXPECT_EQ(commits_checkpoint_at(), "0");
  std::uintmax_t longest = 0;
  for (int n = 0; n < 100; ++n) {
    commit(n);
    checkpointer.wait_until_idle();
    longest = std::max(longest, log_bytes());
  }
  EXPECT_GE(checkpointer.completed(), 20u);
  EXPECT_LE(longest, kBoundedLogBytes);
}

TEST_F(WalCheckpointerTest, WhatWasCheckpointedReadsBackAfterReopeningAndTheLogIsEmptiedAtClose) {
  {
    WalCheckpointer checkpointer(*db_, path_, "pass", kThresholdPages);
    for (int n = 0; n < 40; ++n)
      commit(n);
    checkpointer.wait_until_idle();
    // These commits do not wait, so several may share one checkpoint and only one is certain.
    EXPECT_GE(checkpointer.completed(), 1u);
  }
  // The writer is still open here, so it is the checkpointer's truncating checkpoint that emptied
  // the log.
  EXPECT_EQ(log_bytes(), 0u);
  EXPECT_EQ(commits_checkpoint_at(), "1000");
  db_.reset();
  auto reopened = Database::open(path_, "pass");
  ASSERT_TRUE(reopened) << reopened.error().chain_text();
  auto rows = reopened->query("SELECT count(*), min(n), max(n), sum(value = ?) FROM kept", {Blob{kValue}});
  ASSERT_TRUE(rows) << rows.error().chain_text();
  EXPECT_EQ(rows->at(0), (Database::Row{"40", "0", "39", "40"}));
}

TEST_F(WalCheckpointerTest, ACheckpointThatStopsShortIsTakenUpAfterTheNextCommit) {
  WalCheckpointer checkpointer(*db_, path_, "pass", kThresholdPages);
  auto reader = Database::open(path_, "pass");
  ASSERT_TRUE(reader) << reader.error().chain_text();
  // A reader on an old snapshot keeps the log's newer pages from being copied.
  ASSERT_TRUE(reader->exec("BEGIN"));
  // BEGIN alone takes no snapshot in SQLite; the first read does.
  ASSERT_TRUE(reader->query("SELECT count(*) FROM kept"));
  for (int n = 0; n < 10; ++n) {
    commit(n);
    checkpointer.wait_until_idle();
  }
  EXPECT_EQ(checkpointer.completed(), 0u);
  // Ten commits of three pages' worth of value make at least 30 pages, against the 16 the bound
  // allows.
  EXPECT_GT(log_bytes(), kBoundedLogBytes);
  ASSERT_TRUE(reader->exec("COMMIT"));

  // Ending the read asks for nothing by itself; it takes a commit to request the checkpoint.
  commit(10);
  checkpointer.wait_until_idle();
  EXPECT_EQ(checkpointer.completed(), 1u);
}

TEST_F(WalCheckpointerTest, CommitsCheckpointThemselvesWhenTheCheckpointerCannotOpenTheStore) {
  WalCheckpointer checkpointer(*db_, path_, "not the passphrase", kThresholdPages);
  checkpointer.wait_until_idle();
  EXPECT_EQ(commits_checkpoint_at(), "1000");
}

}  // namespace
}  // namespace brelk::matrix::store
