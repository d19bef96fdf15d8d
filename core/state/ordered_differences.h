#pragma once

#include <utility>

namespace brelk::state {

// Calls `differs` with each key whose entry came, went or changed between two maps ordered by the same key
// order, in that order: one walk over both.
template <typename Map, typename Differs>
void for_each_difference(const Map& before, const Map& now, Differs&& differs) {
  const auto less = before.key_comp();
  auto old = before.begin();
  auto added = now.begin();
  while (old != before.end() || added != now.end()) {
    if (added == now.end() || (old != before.end() && less(old->first, added->first))) {
      differs((old++)->first);
    } else if (old == before.end() || less(added->first, old->first)) {
      differs((added++)->first);
    } else {
      if (!(old->second == added->second)) {
        differs(added->first);
      }
      ++old;
      ++added;
    }
  }
}

}  // namespace brelk::state
