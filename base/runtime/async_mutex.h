#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/runtime/detail/mutex_core.h"
#include "base/runtime/executor.h"

namespace brelk::rt {

// An asynchronous mutex guarding a value. Waiters get the lock in arrival order; a waiter whose task is
// aborted leaves the queue without the lock. try_lock never waits (for threads that must not block).
template <class T>
class AsyncMutex {
  struct State : detail::MutexCore {
    template <class... Args>
    explicit State(Args&&... args) : value(std::forward<Args>(args)...) {}
    T value;
  };

 public:
  // Access to the value while the lock is held; movable, unlocks when destroyed.
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : token_(std::move(other.token_)), value_(std::exchange(other.value_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      token_ = std::move(other.token_);
      value_ = std::exchange(other.value_, nullptr);
      return *this;
    }

    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    T* get() const { return value_; }

   private:
    friend class AsyncMutex;
    Guard(detail::LockToken token, T* value) : token_(std::move(token)), value_(value) {}

    detail::LockToken token_;
    T* value_;
  };

  template <class... Args>
  requires std::is_constructible_v<T, Args&&...>
  explicit AsyncMutex(Args&&... args) : state_(std::make_shared<State>(std::forward<Args>(args)...)) {}

  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  Task<Guard> lock() { return lock(state_); }

  std::optional<Guard> try_lock() {
    if (auto token = state_->try_lock()) {
      return Guard(std::move(*token), &state_->value);
    }
    return std::nullopt;
  }

 private:
  static Task<Guard> lock(std::shared_ptr<State> state) {
    std::shared_ptr<detail::MutexCore> core = state;
    detail::LockToken token = co_await detail::MutexCore::lock(std::move(core));
    co_return Guard(std::move(token), &state->value);
  }

  std::shared_ptr<State> state_;
};

}  // namespace brelk::rt
