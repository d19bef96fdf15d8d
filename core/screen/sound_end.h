#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace brelk::screen {

// Why a share's running sound ended by itself, once it has. Written on the capture's thread, which must
// not take the share's lock: the share's lock is held while that thread is stopped and joined.
class SoundEnd {
 public:
  void set(std::string why) {
    std::lock_guard lock(mutex_);
    why_ = std::move(why);
  }
  std::optional<std::string> reason() const {
    std::lock_guard lock(mutex_);
    return why_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> why_;
};

}  // namespace brelk::screen
