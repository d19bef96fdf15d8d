#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/state/key_changes.h"

namespace brelk::state {

struct UnreadCounts {
  std::uint32_t count = 0;
  std::uint32_t mentions = 0;
};

// Unread counts by room. Every write of a room's counts (any hold of them to change) is counted in
// `changes`, so a reader that keeps what it made of them follows the rooms written.
class UnreadTable {
 public:
  using Map = std::map<std::string, UnreadCounts>;
  using const_iterator = Map::const_iterator;

  // The room's counts to change, made when it has none.
  UnreadCounts& operator[](const std::string& room);
  const_iterator find(const std::string& room) const { return counts_.find(room); }
  const_iterator begin() const { return counts_.begin(); }
  const_iterator end() const { return counts_.end(); }
  bool contains(const std::string& room) const { return counts_.contains(room); }
  std::size_t size() const { return counts_.size(); }
  bool empty() const { return counts_.empty(); }

  void erase(const_iterator at);
  std::size_t erase(const std::string& room);
  void clear();

  const KeyChanges& changes() const { return changes_; }

 private:
  Map counts_;
  KeyChanges changes_;
};

}  // namespace brelk::state
