#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brelk::records {

// Where each id stands in a list of slots kept in order (each slot with its `id`): made on the first search
// rather than kept up as the list is walked in order, which needs no search.
class IdPlaces {
 public:
  // The place of `id` among `slots`; none when no slot has it.
  template <class Slots>
  std::optional<std::size_t> find(const Slots& slots, std::string_view id) {
    if (places_.empty()) {
      for (std::size_t i = 0; i < slots.size(); ++i) {
        places_.emplace(slots[i].id, i);
      }
    }
    if (auto found = places_.find(id); found != places_.end()) {
      return found->second;
    }
    return std::nullopt;
  }
  // A slot of `id` added at `place`, after a search that did not find it.
  void add(std::string_view id, std::size_t place) { places_.emplace(std::string(id), place); }
  // The slots moved.
  void clear() { places_.clear(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> places_;
};

}  // namespace brelk::records
