/*
 * Stores presence under a mutex and hands out one shared, immutable copy of the map, built on the
 * first snapshot after a change.
 */
#include "core/people/presence_table.h"

namespace brelk::people {

const PresenceMap& PresenceCopy::entries() const {
  static const PresenceMap kNone;
  return entries_ ? *entries_ : kNone;
}

bool PresenceTable::put(const std::string& user, PresenceEntry entry) {
  std::lock_guard lock(mutex_);
  auto [it, added] = entries_.try_emplace(user, entry);
  if (added) {
    copy_.reset();
    return true;
  }
  if (it->second == entry) {
    return false;
  }
  // A new last_active or currently_active alone is stored and drops the copy, but returns false.
  const bool changed = it->second.presence != entry.presence || it->second.status_msg != entry.status_msg;
  it->second = std::move(entry);
  // Readers holding the old copy keep it alive and unchanged.
  copy_.reset();
  return changed;
}

PresenceCopy PresenceTable::snapshot() const {
  std::lock_guard lock(mutex_);
  if (!copy_) {
    copy_ = std::make_shared<const PresenceMap>(entries_);
  }
  return PresenceCopy(copy_);
}

}  // namespace brelk::people
