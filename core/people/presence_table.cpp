#include "core/people/presence_table.h"

namespace brelk::people {

bool PresenceTable::put(const std::string& user, PresenceEntry entry) {
  std::lock_guard lock(mutex_);
  auto [it, added] = entries_.try_emplace(user, entry);
  if (added) {
    return true;
  }
  const bool changed = it->second.presence != entry.presence || it->second.status_msg != entry.status_msg;
  it->second = std::move(entry);
  return changed;
}

std::map<std::string, PresenceEntry> PresenceTable::snapshot() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

}  // namespace brelk::people
