#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brelk::state {

// Which server's channel list shows each entry, for the notifications that come between builds. Held list
// by list: a build names each list with a token that stays the same object while the list does, and only a
// list whose token changed is read again, and indexed again only when its entries changed.
class RoomParents {
 public:
  // A list as a build gives it: its id and what stands for its entries.
  struct List {
    std::string_view id;
    std::shared_ptr<const void> token;  // null for an empty list
  };

  // The id of the list that shows `entry_id` (of several, the one whose id sorts last); null when none does.
  const std::string* find(const std::string& entry_id) const;
  std::size_t size() const { return holders_.size(); }

  // The lists are now `lists`; `entry_ids(i)` gives the entry ids of `lists[i]`, asked only when its token
  // is not the one held. Lists not named are dropped.
  void update(const std::vector<List>& lists,
              const std::function<std::vector<std::string>(std::size_t)>& entry_ids);

 private:
  struct Held {
    std::shared_ptr<const void> token;
    std::vector<std::string> entry_ids;
    std::uint64_t update = 0;  // the last that named it
  };
  using Lists = std::map<std::string, Held, std::less<>>;

  void index(const std::string& list_id, const std::vector<std::string>& entry_ids);
  void unindex(const std::string& list_id, const std::vector<std::string>& entry_ids);

  Lists lists_;
  // Entry id -> the ids of the lists that hold it, in byte order.
  std::unordered_map<std::string, std::vector<std::string>> holders_;
  std::uint64_t updates_ = 0;
};

}  // namespace brelk::state
