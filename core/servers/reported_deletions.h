#pragma once

#include <mutex>
#include <set>
#include <string>

// The rooms whose deletion this device has already told its user of (or caused itself): the deletion
// watcher announces a deleted channel or server only once, and never the user's own deletion.
namespace brelk::servers {

class ReportedDeletions {
 public:
  // True when the room was not in the set yet.
  bool insert(const std::string& room_id) {
    std::lock_guard lock(mutex_);
    return ids_.insert(room_id).second;
  }
  void erase(const std::string& room_id) {
    std::lock_guard lock(mutex_);
    ids_.erase(room_id);
  }
  bool contains(const std::string& room_id) const {
    std::lock_guard lock(mutex_);
    return ids_.contains(room_id);
  }
  // A new session starts with nothing told.
  void clear() {
    std::lock_guard lock(mutex_);
    ids_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> ids_;
};

}  // namespace brelk::servers
