#include "core/state/written_map.h"

namespace brelk::state {

void WriteLog::note(const std::string& key) {
  ++revision_;
  auto [at, added] = at_.try_emplace(key, revision_);
  if (!added) {
    by_revision_.erase(at->second);
    at->second = revision_;
  }
  by_revision_.emplace(revision_, &at->first);
}

// What was noted of single keys says nothing more once every key counts as written.
void WriteLog::note_all() {
  all_at_ = ++revision_;
  at_.clear();
  by_revision_.clear();
}

KeysWritten WriteLog::since(std::uint64_t point) const {
  KeysWritten written{.now = revision_, .everything = point < all_at_, .keys = {}};
  if (written.everything) {
    return written;
  }
  for (auto at = by_revision_.upper_bound(point); at != by_revision_.end(); ++at) {
    written.keys.push_back(*at->second);
  }
  return written;
}

}  // namespace brelk::state
