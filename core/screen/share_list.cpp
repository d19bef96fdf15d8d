/*
 * Keeps the count of running and starting shares within one limit by changing both under a single
 * mutex. A start calls reserve first and then exactly one of append or release, which gives the
 * place back or turns it into an entry. Closing is final, as nothing here resets the flag.
 */
#include "core/screen/share_list.h"

#include <algorithm>

namespace brelk::screen {

bool ShareList::reserve() {
  std::lock_guard lock(mutex_);
  if (closed_ || shares_.size() + starting_ >= kLimit) {
    return false;
  }
  ++starting_;
  return true;
}

void ShareList::release() {
  std::lock_guard lock(mutex_);
  // The count is unsigned, so a release without a reservation must not take it below zero.
  if (starting_ > 0) {
    --starting_;
  }
}

bool ShareList::append(std::shared_ptr<ShareEntry> share) {
  std::lock_guard lock(mutex_);
  // The place is given up even when the list is closed. Under the same lock the share is then
  // added, so no other start can slip into the gap.
  if (starting_ > 0) {
    --starting_;
  }
  if (closed_) {
    return false;
  }
  shares_.push_back(std::move(share));
  return true;
}

std::shared_ptr<ShareEntry> ShareList::find(const std::string& sid) const {
  std::lock_guard lock(mutex_);
  auto found =
      std::find_if(shares_.begin(), shares_.end(), [&](const auto& share) { return share->sid == sid; });
  return found == shares_.end() ? nullptr : *found;
}

std::shared_ptr<ShareEntry> ShareList::take(const std::string& sid) {
  std::lock_guard lock(mutex_);
  auto found =
      std::find_if(shares_.begin(), shares_.end(), [&](const auto& share) { return share->sid == sid; });
  if (found == shares_.end()) {
    return nullptr;
  }
  // Moved out before the erase destroys the slot; the shares behind it move up and keep their
  // order.
  auto share = std::move(*found);
  shares_.erase(found);
  return share;
}

std::vector<std::shared_ptr<ShareEntry>> ShareList::take_all() {
  std::lock_guard lock(mutex_);
  // Unlike close, this leaves the list open and the places of running starts reserved.
  return std::exchange(shares_, {});
}

std::vector<std::shared_ptr<ShareEntry>> ShareList::close() {
  std::lock_guard lock(mutex_);
  // Set in the same locked step that empties the list, so a concurrent append either lands in the
  // returned shares or is refused.
  closed_ = true;
  return std::exchange(shares_, {});
}

std::vector<std::shared_ptr<ShareEntry>> ShareList::entries() const {
  std::lock_guard lock(mutex_);
  // A copy, so the caller can walk it without the lock while the list changes.
  return shares_;
}

std::size_t ShareList::size() const {
  std::lock_guard lock(mutex_);
  return shares_.size();
}

bool ShareList::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace brelk::screen
