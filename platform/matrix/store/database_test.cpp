// SQLCipher declares its key functions only with the codec enabled.
#define SQLITE_HAS_CODEC 1
#include "platform/matrix/store/database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "base/log/test_temp_dir.h"

namespace brelk::matrix::store {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using log::testing_support::read_file;

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    folder_ = fs::temp_directory_path() / ("brelk-database-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A store as the library's defaults of the first releases wrote it: 1 KiB pages.
  void make_first_release_file(const fs::path& path, std::string_view passphrase) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(handle, passphrase.data(), static_cast<int>(passphrase.size())), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle,
                           "PRAGMA cipher_page_size = 1024; PRAGMA journal_mode = WAL;"
                           "CREATE TABLE kept(value TEXT); INSERT INTO kept VALUES('from before');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closing the last connection copies the log into the file, so the file alone holds the row
    // afterwards.
    sqlite3_close(handle);
  }

  static std::string page_size(Database& database) {
    auto rows = database.query("PRAGMA page_size");
    // A failed query or an empty answer becomes "", which equals no expected size, so the caller's
    // check fails instead of reading a missing row.
    return rows && !rows->empty() ? rows->front()[0].value_or("") : "";
  }

  fs::path folder_;
};

TEST_F(DatabaseTest, NewFilesAreWrittenInLargePagesAndReopen) {
  const auto path = folder_ / "new.db";
  {
    auto database = Database::open(path, "pass", "CREATE TABLE kept(value TEXT);");
    ASSERT_TRUE(database) << database.error().chain_text();
    ASSERT_TRUE(database->run("INSERT INTO kept VALUES(?)", {std::string_view("new")}));
    EXPECT_EQ(page_size(*database), "16384");
  }
  // Opened without a schema, so the table and its row can only come from the file.
  auto reopened = Database::open(path, "pass");
  ASSERT_TRUE(reopened) << reopened.error().chain_text();
  EXPECT_EQ(reopened->query("SELECT value FROM kept").value().at(0)[0], "new");
}

TEST_F(DatabaseTest, TheStoreAndItsJournalsAreTheOwnersAlone) {
  const auto mode = [](const fs::path& file) { return fs::status(file).permissions() & fs::perms::all; };
  const auto path = folder_ / "private.db";
  {
    auto database = Database::open(path, "pass", "CREATE TABLE kept(value TEXT);");
    ASSERT_TRUE(database) << database.error().chain_text();
    ASSERT_TRUE(database->run("INSERT INTO kept VALUES(?)", {std::string_view("x")}));
    // Checked while the connection is open, since SQLite removes the log and its shared memory
    // file when the last connection closes.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      EXPECT_EQ(mode(fs::path(path.string() + suffix)), fs::perms::owner_read | fs::perms::owner_write)
          << suffix;
    }
  }
  // A store an earlier run left readable by others is narrowed when opened.
  fs::permissions(
      path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(Database::open(path, "pass"));
  EXPECT_EQ(mode(path), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DatabaseTest, FilesWithTheFirstPageSizeStayReadableAndWritable) {
  const auto path = folder_ / "old.db";
  make_first_release_file(path, "pass");
  {
    auto database = Database::open(path, "pass", "CREATE TABLE IF NOT EXISTS kept(value TEXT);");
    ASSERT_TRUE(database) << database.error().chain_text();
    // Still 1024: opening an old file keeps its page size rather than converting it.
    EXPECT_EQ(page_size(*database), "1024");
    EXPECT_EQ(database->query("SELECT value FROM kept").value().at(0)[0], "from before");
    ASSERT_TRUE(database->run("INSERT INTO kept VALUES(?)", {std::string_view("added")}));
  }
  auto reopened = Database::open(path, "pass");
  ASSERT_TRUE(reopened) << reopened.error().chain_text();
  EXPECT_EQ(reopened->query("SELECT count(*) FROM kept").value().at(0)[0], "2");
}

TEST_F(DatabaseTest, CommitsFlushTheLogToTheDiskUnlessToldTheLogIsEnough) {
  struct Case {
    const char* name;
    // None calls open without the argument, so the default itself is tested.
    std::optional<Database::Durability> durability;
    const char* synchronous;  // SQLite's FULL is 2, NORMAL 1
  };
  for (const Case& one :
       {Case{"by default", std::nullopt, "2"}, Case{"on disk", Database::Durability::on_disk, "2"},
        Case{"in the log", Database::Durability::in_the_log, "1"}}) {
    SCOPED_TRACE(one.name);
    const auto path = folder_ / (std::string(one.name) + ".db");
    auto database =
        one.durability ? Database::open(path, "pass", *one.durability) : Database::open(path, "pass");
    ASSERT_TRUE(database) << database.error().chain_text();
    // This setting belongs to the connection and is not kept in the file, so it has to be read
    // through the one just opened.
    EXPECT_EQ(database->query("PRAGMA synchronous").value().at(0)[0], one.synchronous);
    EXPECT_EQ(database->query("PRAGMA journal_mode").value().at(0)[0], "wal");
  }
}

// Pages written ahead are in the log before the commit, yet seen by no one until it, and a rollback
// drops them.
TEST_F(DatabaseTest, PagesWrittenAheadCountOnlyOnceTheirTransactionCommits) {
  for (const bool commits : {true, false}) {
    SCOPED_TRACE(commits ? "committed" : "rolled back");
    const auto path = folder_ / (commits ? "committed.db" : "rolled-back.db");
    auto writer = Database::open(path, "pass", "CREATE TABLE kept(value TEXT);");
    // A second connection sees only what is committed, which makes it the witness for what the
    // writer has not yet published.
    auto reader = Database::open(path, "pass");
    ASSERT_TRUE(writer && reader);
    const auto log_size = [&] { return fs::file_size(fs::path(path.string() + "-wal")); };
    const auto rows = [](Database& database) {
      return database.query("SELECT value FROM kept").value().size();
    };
    auto done = writer->transaction([&]() -> Result<void> {
      const std::string text(100000, 'x');
      if (auto written = writer->run("INSERT INTO kept VALUES(?)", {std::string_view(text)}); !written)
        return written;
      const auto before = log_size();
      if (auto ahead = writer->write_ahead(); !ahead)
        return ahead;
      // The text needs at least seven pages of 16 KiB, 114,688 bytes, so the log must grow by more
      // than the text's 100,000.
      EXPECT_GT(log_size(), before + text.size());
      EXPECT_EQ(rows(*reader), 0u);
      // The failure makes transaction() roll back and hand the error on, hence the false result
      // below.
      return commits ? Result<void>() : fail("given up");
    });
    EXPECT_EQ(static_cast<bool>(done), commits);
    EXPECT_EQ(rows(*reader), commits ? 1u : 0u);
    EXPECT_EQ(rows(*writer), commits ? 1u : 0u);
  }
}

TEST_F(DatabaseTest, AWrongPassphraseIsRefusedWhateverThePageSizeAndChangesNothing) {
  make_first_release_file(folder_ / "old.db", "pass");
  // The temporary connection closes at the end of this statement, so the bytes read below are
  // those of a file at rest.
  ASSERT_TRUE(Database::open(folder_ / "new.db", "pass", "CREATE TABLE kept(value TEXT);"));
  for (const char* file : {"old.db", "new.db"}) {
    SCOPED_TRACE(file);
    const std::string before = read_file(folder_ / file);
    auto database = Database::open(folder_ / file, "wrong");
    ASSERT_FALSE(database);
    EXPECT_THAT(database.error().message(), HasSubstr("wrong passphrase"));
    EXPECT_EQ(read_file(folder_ / file), before);
  }
}

// SQLite's own count of what it holds; each test has the process's connections to itself.
std::int64_t held_by_sqlite() {
  return sqlite3_memory_used();
}

// The cache at rest, sixteen pages of 16 KiB, and the schema.
constexpr std::int64_t kAtRest = 512 * 1024;

TEST_F(DatabaseTest, AnOpenedConnectionHoldsOnlyThePagesItsReadsNeed) {
  // Taken before opening, so that the connection's own memory counts too.
  const std::int64_t before = held_by_sqlite();
  auto database = Database::open(folder_ / "kept.db", "pass", "CREATE TABLE kept(value TEXT);");
  ASSERT_TRUE(database) << database.error().chain_text();
  EXPECT_LT(held_by_sqlite() - before, kAtRest);
}

TEST_F(DatabaseTest, ABurstOfWritesHasTheWholeCacheAndLeavesNoPagesInMemoryAfter) {
  const std::int64_t before = held_by_sqlite();
  // UNIQUE adds an index holding every text again, so the rows fill roughly twice 2 MB of pages,
  // more than the working cache of 2000 KiB.
  auto database = Database::open(folder_ / "kept.db", "pass", "CREATE TABLE kept(value TEXT UNIQUE);");
  ASSERT_TRUE(database) << database.error().chain_text();
  {
    const auto burst = database->write_burst();
    ASSERT_TRUE(database->transaction([&]() -> Result<void> {
      for (int row = 0; row < 2000; ++row) {
        // 7919 and 2000 share no factor, so the numbers 0 to 1999 each come once but scattered:
        // row 1 gives 1919, row 2 gives 1838. No row breaks UNIQUE, and the inserts land all over
        // the index instead of at its end.
        const std::string text = std::to_string(row * 7919 % 2000) + std::string(1000, 'x');
        if (auto written = database->run("INSERT INTO kept VALUES(?)", {std::string_view(text)}); !written)
          return written;
      }
      return {};
    }));
    // Measured inside the block, because the guard shrinks the cache as soon as it goes. More than
    // 1 MiB shows the burst really had the larger cache.
    EXPECT_GT(held_by_sqlite() - before, 2 * kAtRest);
  }
  EXPECT_LT(held_by_sqlite() - before, kAtRest);
  EXPECT_EQ(database->query("SELECT count(*) FROM kept").value().at(0)[0], "2000");
  EXPECT_LT(held_by_sqlite() - before, kAtRest);  // read back at the size at rest
}

}  // namespace
}  // namespace brelk::matrix::store
