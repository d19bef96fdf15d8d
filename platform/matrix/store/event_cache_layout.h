#pragma once

#include "platform/matrix/store/database.h"
#include "platform/matrix/store/event_id_hash.h"

namespace brelk::matrix::store {

// The SQL the event cache's file is made of.
inline constexpr const char* kEventCacheMeta =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value BLOB NOT NULL);";

// Brings an event cache's file (with its `meta` table) to the current layout in one transaction, so that
// a failure or a crash leaves it as it was, and gives the hash its ids are indexed with.
Result<EventIdHash> prepare_event_cache(Database& db);

}  // namespace brelk::matrix::store
