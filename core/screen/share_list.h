#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/screen/screen_share.h"

namespace brelk::screen {

// The user's own shares of one call, in start order, with the places taken by starts still running, so
// that concurrent starts never pass the limit together. Closed when the call ends: a start that finishes
// later is refused and stops its share itself.
class ShareList {
 public:
  static constexpr std::size_t kLimit = 4;

  // Takes one place for a start; false when the limit is reached (running and starting shares) or the
  // call ended.
  bool reserve();
  // A start that failed gives its place back.
  void release();
  // A started share takes the place its start reserved; false (the share stays the caller's) when the
  // list was closed meanwhile.
  bool append(std::shared_ptr<ShareEntry> share);

  std::shared_ptr<ShareEntry> find(const std::string& sid) const;
  std::shared_ptr<ShareEntry> take(const std::string& sid);
  std::vector<std::shared_ptr<ShareEntry>> take_all();
  // The call ended: every share is handed out and no start may add one.
  std::vector<std::shared_ptr<ShareEntry>> close();
  std::vector<std::shared_ptr<ShareEntry>> entries() const;
  std::size_t size() const;
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<ShareEntry>> shares_;
  std::size_t starting_ = 0;
  bool closed_ = false;
};

}  // namespace brelk::screen
