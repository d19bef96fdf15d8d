#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace brelk::state {

// Avatar thumbnails as data URLs by mxc URI. Every change counts a revision, so what was looked up in it
// stays known for as long as the revision does.
class Thumbnails {
 public:
  using Map = std::map<std::string, std::string>;

  Map::const_iterator find(const std::string& uri) const { return urls_.find(uri); }
  Map::const_iterator end() const { return urls_.end(); }
  bool contains(const std::string& uri) const { return urls_.contains(uri); }
  const std::string& at(const std::string& uri) const { return urls_.at(uri); }

  void put(const std::string& uri, std::string data_url);
  void erase(const std::string& uri);
  std::uint64_t revision() const { return revision_; }

 private:
  Map urls_;
  std::uint64_t revision_ = 0;
};

}  // namespace brelk::state
