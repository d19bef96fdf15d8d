#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/state/key_changes.h"

namespace brelk::state {

// Avatar thumbnails as data URLs by mxc URI. Every change counts a revision, and which URIs it wrote, so
// what was looked up in it stays known for as long as its URIs are not written.
class Thumbnails {
 public:
  using Map = std::map<std::string, std::string>;

  Map::const_iterator find(const std::string& uri) const { return urls_.find(uri); }
  Map::const_iterator end() const { return urls_.end(); }
  bool contains(const std::string& uri) const { return urls_.contains(uri); }
  const std::string& at(const std::string& uri) const { return urls_.at(uri); }

  void put(const std::string& uri, std::string data_url);
  void erase(const std::string& uri);
  std::uint64_t revision() const { return changes_.revision(); }
  const KeyChanges& changes() const { return changes_; }

 private:
  Map urls_;
  KeyChanges changes_;
};

}  // namespace brelk::state
