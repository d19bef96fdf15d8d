/*
 * Keeps the change log in step with the counts. Handing out a changeable reference counts as a
 * write, as later changes through it go unseen.
 */
#include "core/state/unread_table.h"

namespace brelk::state {

UnreadCounts& UnreadTable::operator[](const std::string& room) {
  changes_.written(room);
  return counts_[room];
}

void UnreadTable::erase(const_iterator at) {
  // Logged first, because the key dies with the entry.
  changes_.written(at->first);
  counts_.erase(at);
}

std::size_t UnreadTable::erase(const std::string& room) {
  const std::size_t erased = counts_.erase(room);
  if (erased != 0) {
    changes_.written(room);
  }
  return erased;
}

void UnreadTable::clear() {
  counts_.clear();
  changes_.all_written();
}

}  // namespace brelk::state
