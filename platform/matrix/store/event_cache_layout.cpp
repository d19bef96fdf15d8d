#include "platform/matrix/store/event_cache_layout.h"

#include <optional>
#include <string>

#include "platform/matrix/store/event_id_index.h"

namespace brelk::matrix::store {

namespace {

// The events in arrival order. They are found by a keyed hash of their id, kept in an index file of its
// own; an id whose hash an older one holds is found by its text here, in `unhashed`. Each room's events are
// read back from the account's newest one, without an index of their own.
constexpr const char* kEvents = R"sql(
CREATE TABLE events(
  seq INTEGER PRIMARY KEY, event_id TEXT NOT NULL, room_id TEXT NOT NULL, event TEXT NOT NULL);
CREATE TABLE unhashed(event_id TEXT PRIMARY KEY, seq INTEGER NOT NULL);
)sql";
// The layout above, as the file's user version. Files of earlier releases kept the hashes in the events'
// own table (version 1), a unique index of the ids' text (version 0), and before that an index of each
// room's events too.
constexpr const char* kLayout = "PRAGMA user_version = 2";
constexpr int kLayoutVersion = 2;
constexpr const char* kIdHashKey = "id_hash_key";
constexpr const char* kIndexKey = "id_index_key";

// The file's own key of `name`, made by `make` on its first opening.
template <class Make>
Result<std::string> stored_key(Database& db, const char* name, Make make) {
  auto rows = db.query("SELECT value FROM meta WHERE key = ?", {name});
  if (!rows)
    return fail(rows.error());
  if (!rows->empty())
    return (*rows)[0][0].value_or("");
  auto key = make();
  if (!key)
    return fail(key.error());
  if (auto kept = db.run("INSERT INTO meta(key, value) VALUES(?, ?)", {name, Blob{*key}}); !kept)
    return fail(kept.error());
  return *key;
}

// Moves the events of an earlier layout into the current table, each at its place.
Result<void> rebuild(Database& db) {
  for (const char* step : {"ALTER TABLE events RENAME TO events_earlier", kEvents,
                           "INSERT INTO events(seq, event_id, room_id, event) "
                           "SELECT seq, event_id, room_id, event FROM events_earlier ORDER BY seq",
                           "DROP TABLE events_earlier", "DELETE FROM meta WHERE key = 'id_index_key'"}) {
    if (auto done = db.exec(step); !done)
      return done;
  }
  return {};
}

}  // namespace

Result<EventCacheKeys> prepare_event_cache(Database& db) {
  std::optional<EventCacheKeys> keys;
  auto prepared = db.transaction([&]() -> Result<void> {
    auto version = db.query_integer("PRAGMA user_version");
    if (!version)
      return fail(version.error());
    if (*version < kLayoutVersion) {
      auto earlier = db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'events'");
      if (!earlier)
        return fail(earlier.error());
      auto laid = earlier->empty() ? db.exec(kEvents) : rebuild(db);
      if (!laid)
        return laid;
      if (auto set = db.exec(kLayout); !set)
        return set;
    }
    auto hash_key = stored_key(db, kIdHashKey, [] { return EventIdHash::new_key(); });
    if (!hash_key)
      return fail(hash_key.error());
    auto hash = EventIdHash::with_key(*hash_key);
    if (!hash)
      return fail(hash.error());
    auto index_key = stored_key(db, kIndexKey, [] { return EventIdIndex::new_key(); });
    if (!index_key)
      return fail(index_key.error());
    keys.emplace(EventCacheKeys{*hash, std::move(*index_key)});
    return {};
  });
  if (!prepared)
    return fail(prepared.error());
  return std::move(*keys);
}

}  // namespace brelk::matrix::store
