#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/error/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brelk::matrix::store {

struct Blob {
  std::string_view bytes;
};

// A value bound to a statement parameter; outside input only ever reaches SQL this way.
using Value = std::variant<std::nullptr_t, std::int64_t, std::string_view, Blob>;

class Statement;

// A column of a row that holds an integer; none when it holds something else.
std::optional<std::int64_t> integer_in(const std::optional<std::string>& column);

// One SQLCipher database file opened with its passphrase.
class Database {
 public:
  // How far a commit has got when it returns.
  enum class Durability {
    on_disk,  // the log is flushed to the disk by every commit
    // the commit is in the log the program wrote; a crash of the program keeps it, a power cut may lose the
    // last commits before the log's next checkpoint flushes it (the file itself is never damaged)
    in_the_log,
  };

  // Opens or creates the file. A wrong passphrase (or a file that is not a store) is an error and the
  // file is left exactly as it was.
  static Result<Database> open(const std::filesystem::path& path, std::string_view passphrase,
                               Durability durability = Durability::on_disk);
  // The same, then creates whatever of `schema` (fixed SQL text) the file does not hold yet.
  static Result<Database> open(const std::filesystem::path& path, std::string_view passphrase,
                               const char* schema, Durability durability = Durability::on_disk);

  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;
  ~Database();

  // Runs fixed SQL text (schema, transactions); never called with outside input.
  Result<void> exec(const char* sql);
  // Runs one statement with parameters and returns every row, each column as bytes or null.
  using Row = std::vector<std::optional<std::string>>;
  Result<std::vector<Row>> query(const char* sql, std::initializer_list<Value> parameters = {});
  // The integer that fixed SQL text answers in its first row and column.
  Result<std::int64_t> query_integer(const char* sql);
  Result<void> run(const char* sql, std::initializer_list<Value> parameters = {});
  Result<void> run(const char* sql, std::span<const Value> parameters);
  // Runs a writing statement and returns how many rows it changed.
  Result<int> write(const char* sql, std::span<const Value> parameters);
  // Writes one row: `insert` (an INSERT OR IGNORE) and, when a row with its key is there already,
  // `update`; both name the same numbered parameters. Unlike INSERT OR REPLACE, neither needs a statement
  // journal, whose pages the cipher would otherwise encrypt again on every single write.
  Result<void> upsert(const char* insert, const char* update, std::initializer_list<Value> parameters);

  // Lets this connection's SQL call `name(text)`, answered by `function`, which must always give the same
  // answer for the same text (indexes may hold what it gave).
  Result<void> add_function(const char* name, std::function<std::int64_t(std::string_view)> function);

  // How far a checkpoint got, in pages of the write-ahead log.
  struct CheckpointProgress {
    int log_pages = 0;
    int copied_pages = 0;
    bool complete() const { return copied_pages == log_pages; }
  };
  enum class CheckpointMode {
    passive,   // waits for no one and may stop short of the log's end
    truncate,  // waits for readers and writers, then empties the log file
  };
  // Copies the log's committed pages into the file.
  Result<CheckpointProgress> checkpoint(CheckpointMode mode);
  // Stops this connection's commits from checkpointing the log themselves: `committed` hears the log's
  // length in pages after each commit, on the committing thread. An empty function gives the checkpoints
  // back to the commits. Safe to call while another thread commits.
  void on_commit(std::function<void(int log_pages)> committed);

  // The stores keep what they read as records above the connection, so at rest its page cache serves
  // only occasional reads and is kept small. A burst of writes (a sync being stored) has it at full size
  // until the returned guard goes, then its pages leave memory; later reads fetch them from the file.
  class WriteBurst {
   public:
    explicit WriteBurst(Database& database) : database_(&database) {}
    WriteBurst(WriteBurst&& other) noexcept : database_(std::exchange(other.database_, nullptr)) {}
    WriteBurst& operator=(WriteBurst&&) = delete;
    ~WriteBurst() {
      if (database_)
        database_->rest_cache();
    }

   private:
    Database* database_;
  };
  // SQLite's default working size, in KiB.
  static constexpr int kWorkingCacheKib = 2000;
  [[nodiscard]] WriteBurst write_burst(int cache_kib = kWorkingCacheKib);

  // Inside a transaction: encrypts the pages it changed and writes them to the log now, so that its commit
  // finds little left to do. They count only once the transaction commits; a rollback drops them.
  Result<void> write_ahead();

  const std::string& name() const { return name_; }

  // Commits when `body` succeeds, rolls back otherwise (also when it throws).
  template <class F>
  Result<void> transaction(F body) {
    if (auto begun = exec("BEGIN IMMEDIATE"); !begun)
      return begun;
    Result<void> result;
    try {
      result = body();
    } catch (...) {
      (void)exec("ROLLBACK");  // the connection must not stay inside the transaction
      throw;
    }
    if (!result) {
      (void)exec("ROLLBACK");
      return result;
    }
    return exec("COMMIT");
  }

 private:
  explicit Database(sqlite3* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  // The file opened with `page_size`; none when the passphrase or the page size does not fit it.
  static Result<std::optional<Database>> unlock(const std::filesystem::path& path, const std::string& name,
                                                std::string_view passphrase, int page_size);
  Error failure(std::string_view what) const;
  // Shrinks the page cache to its size at rest and hands back the pages it holds.
  void rest_cache();
  Result<void> bind(sqlite3_stmt* statement, std::span<const Value> parameters);

  // Prepared once per SQL text and reused; finalized before the handle closes.
  sqlite3_stmt* prepared(const char* sql);
  void finalize_all();

  sqlite3* handle_ = nullptr;
  std::string name_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
  // On the heap so that the address SQLite holds stays put when the object moves.
  std::unique_ptr<std::function<void(int)>> committed_;
};

}  // namespace brelk::matrix::store
