#pragma once

#include <mutex>
#include <optional>

#include "core/update/feed.h"

namespace brelk::app {

// The update found by the last check that found one, waiting for the install command. The lock is held
// only to put or take, never across a network wait.
class UpdateSlot {
 public:
  void replace(brelk::update::Update update) {
    std::lock_guard lock(mutex_);
    update_ = std::move(update);
  }
  std::optional<brelk::update::Update> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(update_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<brelk::update::Update> update_;
};

}  // namespace brelk::app
