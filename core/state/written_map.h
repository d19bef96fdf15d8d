#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/state/key_changes.h"

namespace brelk::state {

// A map by text whose writes are counted (see `KeyChanges`): what a reader made of it stands while the keys
// it read were not written since. Reading through a const reference counts nothing; every access that can
// change an entry counts as a write of it, whether it changes it or not.
template <class Value>
class WrittenMap {
 public:
  using Map = std::map<std::string, Value>;
  using key_type = std::string;
  using mapped_type = Value;
  using value_type = typename Map::value_type;
  using iterator = typename Map::iterator;
  using const_iterator = typename Map::const_iterator;

  WrittenMap() = default;
  WrittenMap(std::initializer_list<value_type> entries) : map_(entries) {}
  WrittenMap& operator=(Map entries) {
    log_.all_written();
    map_ = std::move(entries);
    return *this;
  }

  const Map& entries() const { return map_; }
  operator const Map&() const { return map_; }  // NOLINT(google-explicit-constructor): read as the map it is
  std::uint64_t revision() const { return log_.revision(); }
  KeyChanges::Since written_since(std::uint64_t point) const { return log_.since(point); }

  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  const_iterator find(const std::string& key) const { return map_.find(key); }
  bool contains(const std::string& key) const { return map_.contains(key); }
  std::size_t count(const std::string& key) const { return map_.count(key); }
  const Value& at(const std::string& key) const { return map_.at(key); }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }

  // Any entry may be changed through the iterators.
  iterator begin() {
    log_.all_written();
    return map_.begin();
  }
  iterator end() { return map_.end(); }
  iterator find(const std::string& key) {
    log_.written(key);
    return map_.find(key);
  }
  Value& at(const std::string& key) {
    log_.written(key);
    return map_.at(key);
  }
  Value& operator[](const std::string& key) {
    log_.written(key);
    return map_[key];
  }
  template <class... Args>
  std::pair<iterator, bool> try_emplace(const std::string& key, Args&&... args) {
    log_.written(key);
    return map_.try_emplace(key, std::forward<Args>(args)...);
  }
  template <class Arg>
  std::pair<iterator, bool> emplace(const std::string& key, Arg&& value) {
    log_.written(key);
    return map_.emplace(key, std::forward<Arg>(value));
  }
  template <class Arg>
  std::pair<iterator, bool> insert_or_assign(const std::string& key, Arg&& value) {
    log_.written(key);
    return map_.insert_or_assign(key, std::forward<Arg>(value));
  }
  std::size_t erase(const std::string& key) {
    log_.written(key);
    return map_.erase(key);
  }
  iterator erase(iterator at) {
    log_.written(at->first);
    return map_.erase(at);
  }
  void clear() {
    log_.all_written();
    map_.clear();
  }

  template <class Pred>
  friend std::size_t erase_if(WrittenMap& written, Pred pred) {
    written.log_.all_written();
    return std::erase_if(written.map_, std::move(pred));
  }
  friend bool operator==(const WrittenMap& a, const Map& b) { return a.map_ == b; }

 private:
  Map map_;
  KeyChanges log_;
};

}  // namespace brelk::state
