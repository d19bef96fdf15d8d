#include "platform/matrix/store/event_cache.h"

#include <unordered_set>
#include <utility>

#include "base/records/text_writer.h"
#include "base/runtime/thread_name.h"
#include "base/text/json_read.h"
#include "platform/matrix/store/event_cache_layout.h"
#include "platform/matrix/store/handoff.h"

namespace brelk::matrix::store {

namespace {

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
  auto database = Database::open(file, passphrase, kEventCacheMeta);
  if (!database)
    return fail(database.error());
  auto hash = prepare_event_cache(*database);
  if (!hash)
    return fail(hash.error());
  return std::unique_ptr<EventCache>(new EventCache(std::move(*database), *hash, file, passphrase));
}

std::string EventCache::insert_sql(std::size_t rows) {
  // A hash another event holds leaves the row out; so does nothing else, as every column is given.
  std::string sql =
      "INSERT OR IGNORE INTO events(seq, id_hash, event_id, room_id, event) VALUES(?, ?, ?, ?, ?)";
  for (std::size_t row = 1; row < rows; ++row)
    sql += ", (?, ?, ?, ?, ?)";
  return sql;
}

EventCache::EventCache(Database database, EventIdHash hash, const std::filesystem::path& file,
                       std::string_view passphrase)
    : db_(std::move(database)), hash_(hash), checkpointer_(db_, file, passphrase) {
  for (std::size_t rows = 1; rows <= kRowsPerInsert; ++rows)
    insert_sql_.push_back(insert_sql(rows));
}

Result<std::int64_t> EventCache::next_seq() {
  return db_.query_integer("SELECT coalesce(max(seq), 0) + 1 FROM events");
}

Result<void> EventCache::insert(const std::vector<PendingEvent>& pending, std::int64_t& next_seq) {
  if (pending.empty())
    return {};
  const std::int64_t first_seq =
      std::exchange(next_seq, next_seq + static_cast<std::int64_t>(pending.size()));
  std::vector<Value> values;
  values.reserve(pending.size() * 5);
  for (std::size_t n = 0; n < pending.size(); ++n) {
    values.emplace_back(first_seq + static_cast<std::int64_t>(n));
    values.emplace_back(hash_(pending[n].event_id));
    values.emplace_back(pending[n].event_id);
    values.emplace_back(pending[n].room_id);
    values.emplace_back(pending[n].text);
  }
  auto written = db_.write(insert_sql_[pending.size() - 1].c_str(), values);
  if (!written)
    return fail(written.error());
  if (static_cast<std::size_t>(*written) == pending.size())
    return {};  // every hash was free: nearly always
  return insert_left_out(pending, first_seq);
}

Result<void> EventCache::insert_left_out(const std::vector<PendingEvent>& pending, std::int64_t first_seq) {
  const std::int64_t end_seq = first_seq + static_cast<std::int64_t>(pending.size());
  auto rows = db_.query("SELECT seq FROM events WHERE seq >= ? AND seq < ?", {first_seq, end_seq});
  if (!rows)
    return fail(rows.error());
  std::unordered_set<std::int64_t> written;
  for (const auto& row : *rows) {
    if (const auto seq = integer_in(row[0]))
      written.insert(*seq);
  }
  // In order, so that an event sent again in the same batch finds the first one kept.
  for (std::size_t n = 0; n < pending.size(); ++n) {
    const std::int64_t seq = first_seq + static_cast<std::int64_t>(n);
    if (written.contains(seq))
      continue;
    auto found = stored(pending[n].event_id);
    if (!found)
      return fail(found.error());
    if (*found)
      continue;  // sent before: kept where it first came
    auto kept = db_.run("INSERT INTO events(seq, id_hash, event_id, room_id, event) VALUES(?, NULL, ?, ?, ?)",
                        {seq, pending[n].event_id, pending[n].room_id, pending[n].text});
    if (!kept)
      return kept;
  }
  return {};
}

Result<std::optional<EventCache::StoredEvent>> EventCache::stored(std::string_view event_id) {
  using Found = std::optional<StoredEvent>;
  const auto found = [](const Database::Row& row) -> Result<Found> {
    const auto seq = integer_in(row[0]);
    if (!seq)
      return fail("the event cache holds an event without its place");
    return Found(StoredEvent{*seq, row[2].value_or(""), row[3].value_or("")});
  };
  auto holder =
      db_.query("SELECT seq, event_id, room_id, event FROM events WHERE id_hash = ?", {hash_(event_id)});
  if (!holder)
    return fail(holder.error());
  if (holder->empty())
    return Found();  // an id kept without its hash was kept only where another held it
  if ((*holder)[0][1] == event_id)
    return found((*holder)[0]);
  auto unhashed = db_.query(
      "SELECT seq, event_id, room_id, event FROM events WHERE id_hash IS NULL AND event_id = ?", {event_id});
  if (!unhashed)
    return fail(unhashed.error());
  if (unhashed->empty())
    return Found();
  return found((*unhashed)[0]);
}

Result<void> EventCache::redact(std::string_view room_id, const json& redaction) {
  // Newer room versions name the event in the content; older ones at the top.
  std::string target = json_read::text_at(redaction, "redacts");
  if (target.empty())
    target = json_read::text_at(redaction, "content", "redacts");
  if (target.empty())
    return {};
  auto found = stored(target);
  if (!found)
    return fail(found.error());
  if (!*found || (*found)->room_id != room_id)
    return {};  // a redaction blanks only events of its own room
  auto original = parse_stored((*found)->text);
  if (!original)
    return fail(original.error());
  (*original)["content"] = json::object();
  // The server's `unsigned` may be of any kind; writing into one that is not an object would throw.
  if (!(*original)["unsigned"].is_object())
    (*original)["unsigned"] = json::object();
  (*original)["unsigned"]["redacted_because"] = redaction;
  const std::string blanked = records::dump(*original);
  return db_.run("UPDATE events SET event = ? WHERE seq = ?", {blanked, (*found)->seq});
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
  const auto burst = db_.write_burst(kBurstCacheKib);
  auto written = db_.transaction([&]() -> Result<void> {
    auto seq = next_seq();
    if (!seq)
      return fail(seq.error());
    while (auto batch = batches.take()) {
      if (auto inserted = insert(batch->events, *seq); !inserted)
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
  auto found = stored(event_id);
  if (!found)
    return fail(found.error());
  if (!*found)
    return std::optional<json>();
  auto event = parse_stored((*found)->text);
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
