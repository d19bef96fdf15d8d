#pragma once

#include <string>

#include "platform/matrix/store/database.h"
#include "platform/matrix/store/event_id_hash.h"

namespace brelk::matrix::store {

// The SQL the event cache's file is made of.
inline constexpr const char* kEventCacheMeta =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value BLOB NOT NULL);";

// The keys an event cache's file keeps for its ids.
struct EventCacheKeys {
  EventIdHash hash;       // the ids' hash
  std::string index_key;  // the key of the file that finds ids by their hash
};

// Brings an event cache's file (with its `meta` table) to the current layout in one transaction, so that
// a failure or a crash leaves it as it was, and gives the keys its ids are indexed with. A file brought
// from an earlier layout gets a new index key, so that its ids are indexed again from the start.
Result<EventCacheKeys> prepare_event_cache(Database& db);

}  // namespace brelk::matrix::store
