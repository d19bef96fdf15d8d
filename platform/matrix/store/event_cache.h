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
#include "platform/matrix/store/wal_checkpointer.h"

namespace brelk::matrix::store {

// Timeline events seen through sync, by id and in arrival order per room.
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
  static constexpr std::size_t kRowsPerInsert = 256;
  static_assert(kRowsPerInsert * 3 <= 999, "SQLite binds at most 999 parameters per statement");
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

  EventCache(Database database, const std::filesystem::path& file, std::string_view passphrase);
  static std::string insert_sql(std::size_t rows);
  // Turns the response's timeline events into batches of stored text, in order, until `give` refuses.
  template <class Give>
  static Result<void> read_batches(const json& response, Give give);
  // Writes the pending events in one statement.
  Result<void> insert(const std::vector<PendingEvent>& pending);
  // Blanks the stored event a redaction names.
  Result<void> redact(std::string_view room_id, const json& redaction);

  std::mutex mutex_;
  Database db_;
  WalCheckpointer checkpointer_;
  std::vector<std::string> insert_sql_;  // by row count less one
};

}  // namespace brelk::matrix::store
