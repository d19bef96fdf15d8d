/*
 * Numbers each write and keeps two maps in step, from key to last write and from last write to
 * key, so that since can walk the newer writes in order.
 */
#include "core/state/key_changes.h"

namespace brelk::state {

void KeyChanges::written(const std::string& key) {
  ++revision_;
  auto [at, fresh] = at_.try_emplace(key, revision_);
  if (!fresh) {
    // Drops the key's older number, so that since lists a key once.
    keys_.erase(at->second);
    at->second = revision_;
  }
  // std::map never moves its nodes, so the pointer to the key stays good until all_written clears
  // both maps.
  keys_.emplace(revision_, &at->first);
}

void KeyChanges::all_written() {
  ++revision_;
  everything_at_ = revision_;
  at_.clear();
  keys_.clear();
}

KeyChanges::Since KeyChanges::since(std::uint64_t revision) const {
  // After a clear at revision 4, a reader at 3 must redo everything, while one at 4 needs only the
  // later keys.
  if (revision < everything_at_) {
    return {.everything = true, .keys = {}};
  }
  Since since;
  for (auto at = keys_.upper_bound(revision); at != keys_.end(); ++at) {
    since.keys.push_back(*at->second);
  }
  return since;
}

}  // namespace brelk::state
