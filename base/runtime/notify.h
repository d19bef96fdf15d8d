#pragma once

#include <memory>
#include <mutex>

#include "base/runtime/detail/wait_core.h"
#include "base/runtime/executor.h"

namespace brelk::rt {

// A one-permit wake-up signal: `notify` wakes a waiter, or, with nobody waiting, keeps one permit that
// ends the next wait at once. Copies share the signal.
class Notify {
  struct State final : detail::WaitCore {
    bool ready_locked() const override { return permit; }
    using WaitCore::mutex_;
    using WaitCore::wake_all;
    bool permit = false;
  };

 public:
  void notify() const {
    std::unique_lock lock(state_->mutex_);
    state_->permit = true;
    state_->wake_all(lock);
  }

  // Completes when notified (taking the permit). Throws operation_aborted when the task is aborted.
  Task<void> wait() const { return wait(state_); }

 private:
  static Task<void> wait(std::shared_ptr<State> state) {
    for (;;) {
      {
        std::lock_guard lock(state->mutex_);
        if (state->permit) {
          state->permit = false;
          co_return;
        }
      }
      co_await detail::WaitCore::wait(state);
    }
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace brelk::rt
