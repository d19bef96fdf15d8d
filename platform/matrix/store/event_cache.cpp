#include "platform/matrix/store/event_cache.h"

#include <algorithm>
#include <utility>

#include "base/log/log.h"
#include "base/records/text_writer.h"
#include "base/runtime/thread_name.h"
#include "base/text/json_read.h"
#include "platform/matrix/store/event_cache_layout.h"
#include "platform/matrix/store/handoff.h"
#include "platform/matrix/store/log_flusher.h"

namespace brelk::matrix::store {

namespace {

using json = nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_matrix::store";

template <class T>
struct StopOnExit {
  Handoff<T>& handoff;
  ~StopOnExit() { handoff.stop(); }
};

// Rolls the index's writes back unless they were committed or rolled back already.
struct IndexWrites {
  EventIdIndex& index;
  bool open = true;
  ~IndexWrites() {
    if (open)
      index.rollback();
  }
  Result<void> commit(std::int64_t indexed_to) {
    open = false;
    return index.commit(indexed_to);
  }
  void rollback() {
    open = false;
    index.rollback();
  }
};

struct SyncOnCommit {
  Database& db;
  ~SyncOnCommit() { (void)db.exec("PRAGMA synchronous = FULL"); }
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
  auto keys = prepare_event_cache(*database);
  if (!keys)
    return fail(keys.error());
  auto index = EventIdIndex::open(event_id_index_file(file), keys->index_key);
  if (!index)
    return fail(index.error());
  std::unique_ptr<EventCache> cache(
      new EventCache(std::move(*database), keys->hash, std::move(*index), file, passphrase));
  if (auto caught_up = cache->catch_up_index(); !caught_up)
    return fail(caught_up.error());
  return cache;
}

std::string EventCache::insert_sql(std::size_t rows) {
  // A statement that may stop part-way keeps a journal of the pages it changes, each page encrypted again:
  // one that ignores conflicts needs none. Each row takes a fresh seq, so none is ever ignored.
  std::string sql = "INSERT OR IGNORE INTO events(seq, event_id, room_id, event) VALUES(?, ?, ?, ?)";
  for (std::size_t row = 1; row < rows; ++row)
    sql += ", (?, ?, ?, ?)";
  return sql;
}

EventCache::EventCache(Database database, EventIdHash hash, std::unique_ptr<EventIdIndex> index,
                       const std::filesystem::path& file, std::string_view passphrase)
    : db_(std::move(database)),
      hash_(hash),
      index_(std::move(index)),
      checkpointer_(db_, file, passphrase),
      log_file_(file.string() + "-wal") {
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
  values.reserve(pending.size() * 4);
  for (std::size_t n = 0; n < pending.size(); ++n) {
    values.emplace_back(first_seq + static_cast<std::int64_t>(n));
    values.emplace_back(pending[n].event_id);
    values.emplace_back(pending[n].room_id);
    values.emplace_back(pending[n].text);
  }
  auto written = db_.write(insert_sql_[pending.size() - 1].c_str(), values);
  if (!written)
    return fail(written.error());
  if (static_cast<std::size_t>(*written) != pending.size())
    return fail("the event cache found the places of new events taken");
  return {};
}

Result<void> EventCache::settle(std::vector<EventIdIndex::LeftOut> left_out) {
  // In order, so that an event sent again in the same answer finds the first one kept.
  std::ranges::sort(left_out, {}, &EventIdIndex::LeftOut::seq);
  for (const auto& one : left_out) {
    auto own = db_.query("SELECT event_id FROM events WHERE seq = ?", {one.seq});
    auto holder = db_.query("SELECT event_id FROM events WHERE seq = ?", {one.holder});
    if (!own)
      return fail(own.error());
    if (!holder)
      return fail(holder.error());
    if (own->empty())
      continue;
    const std::string id = (*own)[0][0].value_or("");
    bool sent_before = !holder->empty() && (*holder)[0][0] == id;
    if (!sent_before) {
      const Value row[] = {std::string_view(id), one.seq};
      auto kept = db_.write("INSERT OR IGNORE INTO unhashed(event_id, seq) VALUES(?, ?)", row);
      if (!kept)
        return fail(kept.error());
      sent_before = *kept == 0;
    }
    if (sent_before) {
      if (auto dropped = db_.run("DELETE FROM events WHERE seq = ?", {one.seq}); !dropped)
        return dropped;
    }
  }
  return {};
}

Result<void> EventCache::catch_up_index() {
  auto indexed_to = index_->indexed_to();
  if (!indexed_to)
    return fail(indexed_to.error());
  auto next = next_seq();
  if (!next)
    return fail(next.error());
  const std::int64_t last = *next - 1;
  if (*indexed_to == last)
    return {};
  if (*indexed_to > last) {
    // Ahead of the events it derives from: nothing it holds can be trusted.
    if (auto cleared = index_->clear(); !cleared)
      return cleared;
    *indexed_to = 0;
  }
  const auto burst = index_->write_burst(kBurstCacheKib);
  if (auto begun = index_->begin(); !begun)
    return begun;
  IndexWrites writes{*index_};
  auto settled = db_.transaction([&]() -> Result<void> {
    for (std::int64_t after = *indexed_to; after < last;) {
      auto rows = db_.query("SELECT seq, event_id FROM events WHERE seq > ? ORDER BY seq LIMIT ?",
                            {after, kRowsPerCatchUp});
      if (!rows)
        return fail(rows.error());
      if (rows->empty())
        break;
      std::vector<EventIdIndex::Entry> entries;
      entries.reserve(rows->size());
      for (const auto& row : *rows) {
        const auto seq = integer_in(row[0]);
        if (!seq)
          return fail("the event cache holds an event without its place");
        entries.push_back({hash_(row[1].value_or("")), *seq});
      }
      after = entries.back().seq;
      auto left_out = index_->add(entries);
      if (!left_out)
        return fail(left_out.error());
      if (auto done = settle(std::move(*left_out)); !done)
        return done;
    }
    return {};
  });
  if (!settled)
    return settled;
  return writes.commit(last);
}

Result<std::optional<EventCache::StoredEvent>> EventCache::first_row(const char* sql, Value key,
                                                                     std::string_view event_id) {
  using Found = std::optional<StoredEvent>;
  auto rows = db_.query(sql, {key});
  if (!rows)
    return fail(rows.error());
  if (rows->empty() || (*rows)[0][1] != event_id)
    return Found();
  const auto& row = (*rows)[0];
  const auto seq = integer_in(row[0]);
  if (!seq)
    return fail("the event cache holds an event without its place");
  return Found(StoredEvent{*seq, row[2].value_or(""), row[3].value_or("")});
}

Result<std::optional<EventCache::StoredEvent>> EventCache::stored(std::string_view event_id) {
  auto holder = index_->holder(hash_(event_id));
  if (!holder)
    return fail(holder.error());
  if (!*holder)
    return std::optional<StoredEvent>();  // an id kept without its hash was kept only where another held it
  auto held = first_row("SELECT seq, event_id, room_id, event FROM events WHERE seq = ?", **holder, event_id);
  if (!held || *held)
    return held;
  return first_row(
      "SELECT events.seq, events.event_id, events.room_id, events.event FROM unhashed JOIN events "
      "ON events.seq = unhashed.seq WHERE unhashed.event_id = ?",
      event_id, event_id);
}

Result<void> EventCache::redact(const PendingRedaction& redaction) {
  // Newer room versions name the event in the content; older ones at the top.
  std::string target = json_read::text_at(*redaction.event, "redacts");
  if (target.empty())
    target = json_read::text_at(*redaction.event, "content", "redacts");
  if (target.empty())
    return {};
  auto found = stored(target);
  if (!found)
    return fail(found.error());
  if (!*found || (*found)->room_id != redaction.room_id || (*found)->seq >= redaction.seq)
    return {};  // a redaction blanks only earlier events of its own room
  auto original = parse_stored((*found)->text);
  if (!original)
    return fail(original.error());
  (*original)["content"] = json::object();
  // The server's `unsigned` may be of any kind; writing into one that is not an object would throw.
  if (!(*original)["unsigned"].is_object())
    (*original)["unsigned"] = json::object();
  (*original)["unsigned"]["redacted_because"] = *redaction.event;
  const std::string blanked = records::dump(*original);
  return db_.run("UPDATE events SET event = ? WHERE seq = ?", {blanked, (*found)->seq});
}

template <class Give>
Result<void> EventCache::read_batches(const json& response, Give give) const {
  try {
    Batch batch;
    for (const char* membership : {"join", "leave"}) {
      for (const auto& [room_id, room] : json_read::object_at(response, "rooms", membership).items()) {
        for (const auto& event : json_read::at(room, "timeline", "events")) {
          auto id = json_read::string_at(event, "event_id");
          if (!id)
            continue;
          const std::int64_t id_hash = hash_(*id);
          batch.events.push_back({std::move(*id), room_id, records::dump(event), id_hash});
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

Result<void> EventCache::store(const json& response, LogFlusher& log) {
  // Events are written out as text on a thread of their own while the batches before them are stored,
  // and their index entries are added on another.
  Handoff<Batch> batches(kBatchesAhead);
  Result<void> read;
  rt::NamedThread reader("brelk-event-text", [&] {
    read = read_batches(response, [&](Batch batch) { return batches.put(std::move(batch)); });
    batches.finish();
  });
  Handoff<std::vector<EventIdIndex::Entry>> entries(kBatchesAhead);
  Result<std::vector<EventIdIndex::LeftOut>> left_out;
  rt::NamedThread indexer("brelk-event-index", [&] {
    std::vector<EventIdIndex::LeftOut> left;
    std::vector<EventIdIndex::Entry> run;
    const auto add_run = [&]() -> Result<void> {
      // In the order of their hashes, each entry lands beside the one before it in the index's pages.
      std::ranges::sort(run, {},
                        [](const EventIdIndex::Entry& one) { return std::pair(one.id_hash, one.seq); });
      auto added = index_->add(run);
      run.clear();
      if (!added)
        return fail(added.error());
      left.insert(left.end(), added->begin(), added->end());
      return {};
    };
    for (;;) {
      // While the events are written faster than they are indexed, runs grow to their full length. Where
      // the index keeps up, it adds what it has rather than wait: what is left when the last events come
      // is short, and the answer is not kept waiting for it.
      auto part = entries.take_ready();
      const bool idle = !part && !run.empty();
      if (!part && !idle)
        part = entries.take();
      if (part)
        run.insert(run.end(), part->begin(), part->end());
      if (run.size() >= kEntriesPerRun || (!part && !run.empty())) {
        if (auto added = add_run(); !added) {
          left_out = fail(added.error());
          entries.stop();  // the storing side hears it from its next hand-off
          return;
        }
      }
      if (!part && !idle)
        break;
    }
    left_out = std::move(left);
  });
  // However the storing ends, both threads are released before they are joined.
  const StopOnExit<Batch> release_reader{batches};
  const StopOnExit<std::vector<EventIdIndex::Entry>> release_indexer{entries};

  auto seq = next_seq();
  if (!seq)
    return fail(seq.error());
  std::vector<PendingRedaction> redactions;
  std::size_t in_part = 0;
  while (auto batch = batches.take()) {
    if (in_part >= kEventsPerPart) {
      if (auto committed = db_.exec("COMMIT; BEGIN IMMEDIATE"); !committed)
        return committed;
      log.flush_soon();
      in_part = 0;
    }
    in_part += batch->events.size();
    std::vector<EventIdIndex::Entry> part;
    part.reserve(batch->events.size());
    for (std::size_t n = 0; n < batch->events.size(); ++n)
      part.push_back({batch->events[n].id_hash, *seq + static_cast<std::int64_t>(n)});
    if (auto inserted = insert(batch->events, *seq); !inserted)
      return inserted;
    if (batch->redaction)
      redactions.push_back({batch->redaction, batch->redaction_room, *seq - 1});
    if (!entries.put(std::move(part)))
      break;  // the index failed: its thread says why
  }
  entries.finish();
  batches.stop();  // where the index failed, the reader may wait for room still
  reader.join();
  if (!read)
    return read;
  // The last part is committed and goes out to the disk while the index adds its last entries. What
  // follows always writes, so that its commit waits for the disk with every part before it; it finds little
  // left to write.
  if (auto last_part = db_.exec("COMMIT; PRAGMA synchronous = FULL; BEGIN IMMEDIATE"); !last_part)
    return last_part;
  log.flush_soon();
  indexer.join();
  if (!left_out)
    return fail(left_out.error());
  if (auto settled = settle(std::move(*left_out)); !settled)
    return settled;
  for (const auto& redaction : redactions) {
    if (auto redacted = redact(redaction); !redacted)
      return redacted;
  }
  return db_.upsert("INSERT OR IGNORE INTO meta(key, value) VALUES('stored_to', ?1)",
                    "UPDATE meta SET value = ?1 WHERE key = 'stored_to'", {*seq - 1});
}

void EventCache::wait_until_idle() {
  checkpointer_.wait_until_idle();
  index_->wait_until_idle();
}

Result<void> EventCache::apply_sync(const json& response) {
  return apply_sync(response, [] {});
}

Result<void> EventCache::apply_sync(const json& response, const std::function<void()>& kept) {
  std::lock_guard lock(mutex_);
  if (auto caught_up = catch_up_index(); !caught_up)
    return caught_up;
  const auto burst = db_.write_burst(kBurstCacheKib);
  const auto index_burst = index_->write_burst(kBurstCacheKib);
  if (auto begun = index_->begin(); !begun)
    return begun;
  IndexWrites index_writes{*index_};
  // The parts before the last do not wait for the disk (see kEventsPerPart); whatever happens, the
  // cache's other commits wait for it again.
  if (auto relaxed = db_.exec("PRAGMA synchronous = NORMAL"); !relaxed)
    return relaxed;
  const SyncOnCommit sync_again{db_};
  LogFlusher log(log_file_);
  auto written = db_.transaction([&] { return store(response, log); });
  if (!written) {
    // Parts committed before the failure may hold events sent before: indexed now, they are dropped.
    index_writes.rollback();
    (void)catch_up_index();
    return written;
  }
  // Committed after the events, so the index is never ahead of them; a crash between the two leaves it
  // behind, and it catches up when the cache opens next.
  auto next = next_seq();
  if (!next)
    return fail(next.error());
  kept();
  if (auto indexed = index_writes.commit(*next - 1); !indexed) {
    LOG_WARN("store: the event index lags behind the events until the next answer: {}",
             indexed.error().chain_text());
  }
  return {};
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
