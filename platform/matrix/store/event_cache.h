#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/matrix/store/database.h"
#include "platform/matrix/store/event_id_hash.h"
#include "platform/matrix/store/event_id_index.h"
#include "platform/matrix/store/wal_checkpointer.h"

namespace brelk::matrix::store {

class LogFlusher;

// Timeline events seen through sync, by id and in arrival order per room. Each event is found by a keyed
// hash of its id, in an index of its own written beside the events; an event whose hash another id holds
// already is kept without one and found by its id.
class EventCache {
 public:
  using json = nlohmann::json;
  static Result<std::unique_ptr<EventCache>> open(const std::filesystem::path& file,
                                                  std::string_view passphrase);

  // Keeps the timelines of a sync response; redactions blank the events they name.
  Result<void> apply_sync(const json& response);
  // The same; `kept` hears once the events are on the disk, before their index is committed. The index
  // only ever lags behind the events: where its commit fails, it catches up with the next answer.
  Result<void> apply_sync(const json& response, const std::function<void()>& kept);
  // Returns once no checkpoint of its files is being made or asked for (the checkpointers' connections
  // are open by then).
  void wait_until_idle();
  Result<std::optional<json>> event(const std::string& event_id);
  // The newest `limit` events of a room, oldest first. Read back from the newest event of the account:
  // the cost follows how many events came since the room's oldest one asked for.
  Result<std::vector<json>> latest(const std::string& room_id, std::size_t limit);

 private:
  // Rows a single INSERT writes: a statement costs about as much again as the rows it writes.
  static constexpr std::size_t kRowsPerInsert = 128;
  static_assert(kRowsPerInsert * 4 <= 999, "SQLite binds at most 999 parameters per statement");
  // The page cache of each file while a sync is stored. The hashes of the ids land anywhere in their
  // index, so each event reads and writes a page of it at random: a cache smaller than the index would read
  // and encrypt a page again for nearly every event. The index takes some 20 bytes an event: this holds it
  // for over a million events. The events' pages stay in the cache until the commit writes them out.
  // SQLite takes pages only as they are used, and gives them back after the sync.
  static constexpr int kBurstCacheKib = 32 * 1024;
  // Batches written out ahead of the one being stored, and handed to the index ahead of the one it adds.
  static constexpr std::size_t kBatchesAhead = 8;
  // Events committed together while an answer is stored. Each part's commit encrypts its pages while the
  // next batches are written out as text, rather than all of them at the end; only the last one waits for
  // the disk. Each part's log goes out to the disk meanwhile, so little is left for the last one to write.
  static constexpr std::size_t kEventsPerPart = 4096;
  // Index entries added together, in the order of their hashes.
  static constexpr std::size_t kEntriesPerRun = 8192;
  // Rows read back at a time while the index catches up.
  static constexpr std::int64_t kRowsPerCatchUp = 4096;
  struct PendingEvent {
    std::string event_id;
    std::string_view room_id;  // a key of the response being applied
    std::string text;
    std::int64_t id_hash = 0;
  };
  // Events written together; a redaction ends a batch.
  struct Batch {
    std::vector<PendingEvent> events;
    const json* redaction = nullptr;
    std::string_view redaction_room;
  };
  // A redaction applied once every event of the answer is stored and indexed.
  struct PendingRedaction {
    const json* event = nullptr;
    std::string_view room_id;
    std::int64_t seq = 0;  // its own place: it blanks only events stored before it
  };

  struct StoredEvent {
    std::int64_t seq = 0;
    std::string room_id;
    std::string text;
  };

  EventCache(Database database, EventIdHash hash, std::unique_ptr<EventIdIndex> index,
             const std::filesystem::path& file, std::string_view passphrase);
  static std::string insert_sql(std::size_t rows);
  // Turns the response's timeline events into batches of stored text, in order, until `give` refuses.
  template <class Give>
  Result<void> read_batches(const json& response, Give give) const;
  // Stores the answer's events and their index entries, with the index written on a thread of its own;
  // `log` flushes the parts committed.
  Result<void> store(const json& response, LogFlusher& log);
  // Writes the pending events as `next_seq` onwards and moves `next_seq` past them.
  Result<void> insert(const std::vector<PendingEvent>& pending, std::int64_t& next_seq);
  // Settles the events the index left out because their hash was held: one sent before is dropped, one
  // whose hash another id holds is kept without it.
  Result<void> settle(std::vector<EventIdIndex::LeftOut> left_out);
  // Indexes whatever events the index lags behind (a commit of it that a crash took), or all of them
  // again where it is ahead of the events.
  Result<void> catch_up_index();
  // The seq the next stored event takes.
  Result<std::int64_t> next_seq();
  Result<std::optional<StoredEvent>> stored(std::string_view event_id);
  // The event of the first row `sql` answers for `key`, where it is the one of `event_id`.
  Result<std::optional<StoredEvent>> first_row(const char* sql, Value key, std::string_view event_id);
  // Blanks the stored event a redaction names, where it came before the redaction.
  Result<void> redact(const PendingRedaction& redaction);

  std::mutex mutex_;
  Database db_;
  const EventIdHash hash_;
  std::unique_ptr<EventIdIndex> index_;
  WalCheckpointer checkpointer_;
  const std::filesystem::path log_file_;  // the write-ahead log of the events' file
  std::vector<std::string> insert_sql_;   // by row count less one
};

}  // namespace brelk::matrix::store
