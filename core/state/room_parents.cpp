/*
 * Keeps two maps in step: each list with its token and entry ids, and each entry with the sorted
 * ids of the lists holding it. update() reads a list's entries where the token gives no match,
 * replaces the old ones in the second map, and finally drops the lists this round did not name.
 * find() answers from the second map alone.
 */
#include "core/state/room_parents.h"

#include <algorithm>

namespace brelk::state {

const std::string* RoomParents::find(const std::string& entry_id) const {
  auto found = holders_.find(entry_id);
  // back() needs a holder to be there: index() inserts one right after making the entry, and
  // unindex() removes the entry with its last holder.
  return found == holders_.end() ? nullptr : &found->second.back();
}

void RoomParents::update(const std::vector<List>& lists,
                         const std::function<std::vector<std::string>(std::size_t)>& entry_ids) {
  const std::uint64_t now = ++updates_;
  // Lists mostly come in the held ones' order: each is found next to the one before, without a search.
  auto next = lists_.begin();
  for (std::size_t i = 0; i < lists.size(); ++i) {
    auto held = next != lists_.end() && next->first == lists[i].id ? next : lists_.find(lists[i].id);
    if (held != lists_.end() && held->second.update == now) {
      continue;  // named twice: the first stands
    }
    // Two null tokens compare equal but say nothing about the contents, so a list without a token
    // is read each time.
    if (held == lists_.end() || held->second.token != lists[i].token || !lists[i].token) {
      std::vector<std::string> ids = entry_ids(i);
      if (held == lists_.end()) {
        held = lists_.try_emplace(std::string(lists[i].id)).first;
      }
      if (held->second.entry_ids != ids) {
        // The old ids are needed to take the list out of holders_, so this must come before they
        // are overwritten.
        unindex(held->first, held->second.entry_ids);
        held->second.entry_ids = std::move(ids);
        index(held->first, held->second.entry_ids);
      }
      held->second.token = lists[i].token;
    }
    held->second.update = now;
    next = std::next(held);
  }
  for (auto list = lists_.begin(); list != lists_.end();) {
    if (list->second.update == now) {
      ++list;
      continue;
    }
    unindex(list->first, list->second.entry_ids);
    // The list's id and entries are used by unindex() above, so erasing comes second.
    list = lists_.erase(list);
  }
}

void RoomParents::index(const std::string& list_id, const std::vector<std::string>& entry_ids) {
  for (const std::string& entry_id : entry_ids) {
    std::vector<std::string>& holders = holders_[entry_id];
    auto at = std::ranges::lower_bound(holders, list_id);
    // An entry named twice in one list is recorded once.
    if (at == holders.end() || *at != list_id) {
      holders.insert(at, list_id);
    }
  }
}

void RoomParents::unindex(const std::string& list_id, const std::vector<std::string>& entry_ids) {
  for (const std::string& entry_id : entry_ids) {
    auto found = holders_.find(entry_id);
    // The same duplicate comes by twice here as well; the first pass may already have removed the
    // entry.
    if (found == holders_.end()) {
      continue;
    }
    std::erase(found->second, list_id);
    if (found->second.empty()) {
      holders_.erase(found);
    }
  }
}

}  // namespace brelk::state
