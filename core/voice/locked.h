#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace brelk::voice {

// A value behind a short blocking lock, never held across a wait; shared by the session and its tasks.
template <class T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Takes the value out, leaving a fresh one.
  T take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, T{});
  }
  // Runs `change` on the value under the lock and returns what it returns.
  template <class F>
  auto with(F change) {
    std::lock_guard lock(mutex_);
    return change(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

template <class T>
using SharedLocked = std::shared_ptr<Locked<T>>;

}  // namespace brelk::voice
