#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/matrix/store/database.h"
#include "platform/matrix/store/wal_checkpointer.h"

namespace brelk::matrix::store {

// The event cache's ids by their hash, in a file of their own so that a thread of its own writes them
// beside the events. Only ever derived from the events: it may lag behind them (its commits do not wait for
// the disk) and is made again from them; it never names an event the cache does not hold.
class EventIdIndex {
 public:
  struct Entry {
    std::int64_t id_hash = 0;
    std::int64_t seq = 0;
  };
  // An entry left out because its hash was held, by the event at `holder`.
  struct LeftOut {
    std::int64_t seq = 0;
    std::int64_t holder = 0;
  };

  // Opens the file with `key` (raw key bytes). A file that the key does not open is only derived data of
  // another cache or a damaged one: it is made again, empty.
  static Result<std::unique_ptr<EventIdIndex>> open(const std::filesystem::path& file, std::string_view key);
  // A fresh random key for a new index.
  static Result<std::string> new_key();
  // Returns once no checkpoint of its files is being made or asked for (the checkpointers' connections
  // are open by then).
  void wait_until_idle();

  // Up to which seq every event is indexed; 0 for none.
  Result<std::int64_t> indexed_to();
  // Empties the index, as if none had been made.
  Result<void> clear();

  // Writes happen inside a transaction: `begin`, `add` any number of times, then `commit` or `rollback`.
  Result<void> begin();
  // Adds the entries in order; returns those whose hash an earlier entry holds (also one in `entries`).
  Result<std::vector<LeftOut>> add(std::span<const Entry> entries);
  // Keeps the entries added and that events up to `indexed_to` are indexed.
  Result<void> commit(std::int64_t indexed_to);
  void rollback();

  // The seq of the event that holds `id_hash`.
  Result<std::optional<std::int64_t>> holder(std::int64_t id_hash);

  // A page cache at full size until the returned guard goes (see Database::write_burst).
  [[nodiscard]] Database::WriteBurst write_burst(int cache_kib) { return db_.write_burst(cache_kib); }

 private:
  // Rows a single INSERT writes.
  static constexpr std::size_t kRowsPerInsert = 256;
  static_assert(kRowsPerInsert * 2 <= 999, "SQLite binds at most 999 parameters per statement");

  EventIdIndex(Database database, const std::filesystem::path& file, std::string_view key);
  Result<std::vector<LeftOut>> add_rows(std::span<const Entry> entries);

  Database db_;
  WalCheckpointer checkpointer_;
  std::vector<std::string> insert_sql_;  // by row count less one
};

// The index file that belongs beside an event cache's file.
std::filesystem::path event_id_index_file(const std::filesystem::path& events_file);

}  // namespace brelk::matrix::store
