#pragma once

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace brelk::snapshot {

// The entries of the joined rooms followed by those of the invitations. With no invitation among them, the
// joined rooms' shared list itself: it stays the same object while the kept readings it was made of stay.
template <class Entry>
std::shared_ptr<const std::vector<Entry>> joined_then_invited(
    std::shared_ptr<const std::vector<Entry>> joined, std::vector<Entry> invited) {
  if (invited.empty()) {
    return joined;
  }
  auto entries = std::make_shared<std::vector<Entry>>(*joined);
  std::ranges::move(invited, std::back_inserter(*entries));
  return entries;
}

}  // namespace brelk::snapshot
