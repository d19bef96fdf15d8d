#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace brelk::rt {

// A value set at most once, read without locking from any thread once set.
template <class T>
class OnceCell {
 public:
  OnceCell() = default;
  OnceCell(const OnceCell&) = delete;
  OnceCell& operator=(const OnceCell&) = delete;

  // False (and `value` is dropped) when the cell already holds a value.
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (ready_.load(std::memory_order_relaxed) != nullptr) {
      return false;
    }
    value_.emplace(std::move(value));
    ready_.store(&*value_, std::memory_order_release);
    return true;
  }

  const T* get() const { return ready_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::optional<T> value_;
  std::atomic<const T*> ready_{nullptr};
};

}  // namespace brelk::rt
