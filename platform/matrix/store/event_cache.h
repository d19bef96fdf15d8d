#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/matrix/store/database.h"
#include "platform/matrix/store/event_id_hash.h"
#include "platform/matrix/store/wal_checkpointer.h"

namespace brelk::matrix::store {

// Timeline events seen through sync, by id and in arrival order per room. Each event is found by a keyed
// hash of its id; an event whose hash another id holds already is kept without one and found by its id.
class EventCache {
 public:
  using json = nlohmann::json;
  static Result<std::unique_ptr<EventCache>> open(const std::filesystem::path& file,
                                                  std::string_view passphrase);

  // Keeps the timelines of a sync response; redactions blank the events they name.
  Result<void> apply_sync(const json& response);
  Result<std::optional<json>> event(const std::string& event_id);
  // The newest `limit` events of a room, oldest first. Read back from the newest event of the account:
  // the cost follows how many events came since the room's oldest one asked for.
  Result<std::vector<json>> latest(const std::string& room_id, std::size_t limit);

 private:
  // Rows a single INSERT writes: a statement costs about as much again as the rows it writes.
  static constexpr std::size_t kRowsPerInsert = 128;
  static_assert(kRowsPerInsert * 5 <= 999, "SQLite binds at most 999 parameters per statement");
  // The page cache while a sync is stored. The hashes of the ids land anywhere in their index, so each
  // event reads and writes a page of it at random: a cache smaller than the index would read and encrypt
  // a page again for nearly every event. The index takes some 25 bytes an event: this holds it for about a
  // million events. SQLite takes pages only as they are used, and gives them back after the sync.
  static constexpr int kBurstCacheKib = 32 * 1024;
  // Batches written out ahead of the one being stored.
  static constexpr std::size_t kBatchesAhead = 8;
  struct PendingEvent {
    std::string event_id;
    std::string_view room_id;  // a key of the response being applied
    std::string text;
  };
  // Events written together; a redaction ends a batch and is applied after it.
  struct Batch {
    std::vector<PendingEvent> events;
    const json* redaction = nullptr;
    std::string_view redaction_room;
  };

  struct StoredEvent {
    std::int64_t seq = 0;
    std::string room_id;
    std::string text;
  };

  EventCache(Database database, EventIdHash hash, const std::filesystem::path& file,
             std::string_view passphrase);
  static std::string insert_sql(std::size_t rows);
  // Turns the response's timeline events into batches of stored text, in order, until `give` refuses.
  template <class Give>
  static Result<void> read_batches(const json& response, Give give);
  // Writes the pending events as `next_seq` onwards, but those stored already or earlier in `pending`,
  // and moves `next_seq` past them.
  Result<void> insert(const std::vector<PendingEvent>& pending, std::int64_t& next_seq);
  // Stores the events of `pending` from `first_seq` on that the insert left out because their hash was
  // taken: by the same id (left out) or by another one (kept without a hash).
  Result<void> insert_left_out(const std::vector<PendingEvent>& pending, std::int64_t first_seq);
  // The seq the next stored event takes.
  Result<std::int64_t> next_seq();
  Result<std::optional<StoredEvent>> stored(std::string_view event_id);
  // Blanks the stored event a redaction names.
  Result<void> redact(std::string_view room_id, const json& redaction);

  std::mutex mutex_;
  Database db_;
  const EventIdHash hash_;
  WalCheckpointer checkpointer_;
  std::vector<std::string> insert_sql_;  // by row count less one
};

}  // namespace brelk::matrix::store
