#include "platform/matrix/store/event_cache_layout.h"

#include <optional>
#include <string>

namespace brelk::matrix::store {

namespace {

// Events are looked up by a keyed hash of their id, an integer: with ids of random text, a unique index of
// the text cost more than half of every sync's writes. An event whose hash another id holds has none
// (unique ignores nulls). Each room's events are read back from the account's newest one, without an index
// of their own.
constexpr const char* kEvents = R"sql(
CREATE TABLE events(
  seq INTEGER PRIMARY KEY, id_hash INTEGER UNIQUE, event_id TEXT NOT NULL, room_id TEXT NOT NULL,
  event TEXT NOT NULL);
)sql";
// The layout above, as the file's user version. Files of earlier releases (version 0) kept the ids in a
// unique index of their text, and before that an index of each room's events too.
constexpr const char* kLayout = "PRAGMA user_version = 1";
constexpr int kLayoutVersion = 1;
constexpr const char* kIdHashKey = "id_hash_key";

// The file's own hash key, made on its first opening.
Result<EventIdHash> stored_hash(Database& db) {
  auto rows = db.query("SELECT value FROM meta WHERE key = ?", {kIdHashKey});
  if (!rows)
    return fail(rows.error());
  if (!rows->empty())
    return EventIdHash::with_key((*rows)[0][0].value_or(""));
  auto key = EventIdHash::new_key();
  if (!key)
    return fail(key.error());
  if (auto kept = db.run("INSERT INTO meta(key, value) VALUES(?, ?)", {kIdHashKey, Blob{*key}}); !kept)
    return fail(kept.error());
  return EventIdHash::with_key(*key);
}

// Moves the events of an earlier layout into the current table, each at its place; of two ids with the
// same hash the older one keeps it.
Result<void> rebuild(Database& db, const EventIdHash& hash) {
  if (auto added = db.add_function("event_id_hash", [hash](std::string_view id) { return hash(id); }); !added)
    return added;
  for (const char* step :
       {"ALTER TABLE events RENAME TO events_earlier", kEvents,
        "INSERT OR IGNORE INTO events(seq, id_hash, event_id, room_id, event) "
        "SELECT seq, event_id_hash(event_id), event_id, room_id, event FROM events_earlier ORDER BY seq",
        "INSERT INTO events(seq, id_hash, event_id, room_id, event) "
        "SELECT seq, NULL, event_id, room_id, event FROM events_earlier "
        "WHERE NOT EXISTS (SELECT 1 FROM events WHERE events.seq = events_earlier.seq)",
        "DROP TABLE events_earlier"}) {
    if (auto done = db.exec(step); !done)
      return done;
  }
  return {};
}

}  // namespace

Result<EventIdHash> prepare_event_cache(Database& db) {
  std::optional<EventIdHash> hash;
  auto prepared = db.transaction([&]() -> Result<void> {
    auto made = stored_hash(db);
    if (!made)
      return fail(made.error());
    hash.emplace(*made);
    auto version = db.query_integer("PRAGMA user_version");
    if (!version)
      return fail(version.error());
    if (*version >= kLayoutVersion)
      return {};
    auto earlier = db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'events'");
    if (!earlier)
      return fail(earlier.error());
    auto laid = earlier->empty() ? db.exec(kEvents) : rebuild(db, *hash);
    if (!laid)
      return laid;
    return db.exec(kLayout);
  });
  if (!prepared)
    return fail(prepared.error());
  return *hash;
}

}  // namespace brelk::matrix::store
