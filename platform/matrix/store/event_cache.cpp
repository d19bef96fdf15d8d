#include "platform/matrix/store/event_cache.h"

#include <utility>

#include "base/records/text_writer.h"
#include "base/runtime/thread_name.h"
#include "base/text/json_read.h"
#include "platform/matrix/store/handoff.h"

namespace brelk::matrix::store {

namespace {

// Stores of earlier releases also kept an index of each room's events in order. Keeping it up cost a
// quarter of every sync's writes; `latest` walks back from the account's newest event instead.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS events(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, event_id TEXT NOT NULL UNIQUE, room_id TEXT NOT NULL, event TEXT NOT NULL);
DROP INDEX IF EXISTS events_by_room;
)sql";

using json = nlohmann::json;

template <class T>
struct StopOnExit {
  Handoff<T>& handoff;
  ~StopOnExit() { handoff.stop(); }
};

Result<json> parse_stored(const std::optional<std::string>& text) {
  auto value = json::parse(text.value_or(""), nullptr, false);
  if (value.is_discarded())
    return fail("the event cache holds a damaged record");
  return value;
}

}  // namespace

Result<std::unique_ptr<EventCache>> EventCache::open(const std::filesystem::path& file,
                                                     std::string_view passphrase) {
  auto database = Database::open(file, passphrase, kSchema);
  if (!database)
    return fail(database.error());
  return std::unique_ptr<EventCache>(new EventCache(std::move(*database), file, passphrase));
}

std::string EventCache::insert_sql(std::size_t rows) {
  std::string sql = "INSERT OR IGNORE INTO events(event_id, room_id, event) VALUES(?, ?, ?)";
  for (std::size_t row = 1; row < rows; ++row)
    sql += ", (?, ?, ?)";
  return sql;
}

EventCache::EventCache(Database database, const std::filesystem::path& file, std::string_view passphrase)
    : db_(std::move(database)), checkpointer_(db_, file, passphrase) {
  for (std::size_t rows = 1; rows <= kRowsPerInsert; ++rows)
    insert_sql_.push_back(insert_sql(rows));
}

Result<void> EventCache::insert(const std::vector<PendingEvent>& pending) {
  if (pending.empty())
    return {};
  std::vector<Value> values;
  values.reserve(pending.size() * 3);
  for (const auto& event : pending) {
    values.emplace_back(event.event_id);
    values.emplace_back(event.room_id);
    values.emplace_back(event.text);
  }
  return db_.run(insert_sql_[pending.size() - 1].c_str(), values);
}

Result<void> EventCache::redact(std::string_view room_id, const json& redaction) {
  // Newer room versions name the event in the content; older ones at the top.
  std::string target = json_read::text_at(redaction, "redacts");
  if (target.empty())
    target = json_read::text_at(redaction, "content", "redacts");
  if (target.empty())
    return {};
  auto rows = db_.query("SELECT event FROM events WHERE event_id = ? AND room_id = ?", {target, room_id});
  if (!rows)
    return fail(rows.error());
  if (rows->empty())
    return {};
  auto original = parse_stored((*rows)[0][0]);
  if (!original)
    return fail(original.error());
  (*original)["content"] = json::object();
  // The server's `unsigned` may be of any kind; writing into one that is not an object would throw.
  if (!(*original)["unsigned"].is_object())
    (*original)["unsigned"] = json::object();
  (*original)["unsigned"]["redacted_because"] = redaction;
  const std::string blanked = records::dump(*original);
  return db_.run("UPDATE events SET event = ? WHERE event_id = ?", {blanked, target});
}

template <class Give>
Result<void> EventCache::read_batches(const json& response, Give give) {
  try {
    Batch batch;
    for (const char* membership : {"join", "leave"}) {
      for (const auto& [room_id, room] : json_read::object_at(response, "rooms", membership).items()) {
        for (const auto& event : json_read::at(room, "timeline", "events")) {
          auto id = json_read::string_at(event, "event_id");
          if (!id)
            continue;
          batch.events.push_back({std::move(*id), room_id, records::dump(event)});
          // A redaction blanks what is stored before it, so what comes before it is written first.
          if (json_read::text_at(event, "type") == "m.room.redaction") {
            batch.redaction = &event;
            batch.redaction_room = room_id;
          }
          if (batch.redaction || batch.events.size() == kRowsPerInsert) {
            if (!give(std::exchange(batch, Batch{})))
              return {};
          }
        }
      }
    }
    if (!batch.events.empty())
      give(std::move(batch));
    return {};
  } catch (const std::exception& error) {
    return fail(std::string("a timeline event could not be written out: ") + error.what());
  }
}

Result<void> EventCache::apply_sync(const json& response) {
  std::lock_guard lock(mutex_);
  // Events are written out as text on a thread of their own while the batches before them are stored.
  Handoff<Batch> batches(kBatchesAhead);
  Result<void> read;
  rt::NamedThread reader("brelk-event-text", [&] {
    read = read_batches(response, [&](Batch batch) { return batches.put(std::move(batch)); });
    batches.finish();
  });
  // However the storing ends, the reader is released before it is joined.
  const StopOnExit<Batch> release_reader{batches};
  const auto burst = db_.write_burst();
  auto written = db_.transaction([&]() -> Result<void> {
    while (auto batch = batches.take()) {
      if (auto inserted = insert(batch->events); !inserted)
        return inserted;
      if (batch->redaction) {
        if (auto redacted = redact(batch->redaction_room, *batch->redaction); !redacted)
          return redacted;
      }
    }
    reader.join();
    return read;
  });
  return written;
}

Result<std::optional<nlohmann::json>> EventCache::event(const std::string& event_id) {
  std::lock_guard lock(mutex_);
  auto rows = db_.query("SELECT event FROM events WHERE event_id = ?", {event_id});
  if (!rows)
    return fail(rows.error());
  if (rows->empty())
    return std::optional<json>();
  auto event = parse_stored((*rows)[0][0]);
  if (!event)
    return fail(event.error());
  return std::optional<json>(std::move(*event));
}

Result<std::vector<nlohmann::json>> EventCache::latest(const std::string& room_id, std::size_t limit) {
  std::lock_guard lock(mutex_);
  auto rows = db_.query("SELECT event FROM events WHERE room_id = ? ORDER BY seq DESC LIMIT ?",
                        {room_id, static_cast<std::int64_t>(limit)});
  if (!rows)
    return fail(rows.error());
  std::vector<json> events;
  for (auto it = rows->rbegin(); it != rows->rend(); ++it) {
    auto event = parse_stored((*it)[0]);
    if (!event)
      return fail(event.error());
    events.push_back(std::move(*event));
  }
  return events;
}

}  // namespace brelk::matrix::store
