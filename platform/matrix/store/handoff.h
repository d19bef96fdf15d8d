#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace brelk::matrix::store {

// Hands items from one thread to another in order, holding at most `capacity` at a time, so the giving
// side runs ahead of the taking side by that much and no more.
template <class T>
class Handoff {
 public:
  explicit Handoff(std::size_t capacity) : capacity_(capacity) {}

  // Waits for room. False once the taking side has stopped: the item is dropped.
  bool put(T item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || items_.size() < capacity_; });
    if (stopped_)
      return false;
    items_.push_back(std::move(item));
    changed_.notify_all();
    return true;
  }

  // The next item; none once the giving side has finished and everything is taken, or after `stop`.
  std::optional<T> take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || finished_ || !items_.empty(); });
    return pop();
  }

  // The next item if one is there now; none otherwise, without waiting.
  std::optional<T> take_ready() {
    std::lock_guard lock(mutex_);
    return pop();
  }

  // The giving side: nothing more comes.
  void finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }

  // The taking side: nothing more is wanted; a waiting `put` returns.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    items_.clear();
    changed_.notify_all();
  }

 private:
  // Under the lock.
  std::optional<T> pop() {
    if (stopped_ || items_.empty())
      return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    changed_.notify_all();
    return item;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> items_;
  const std::size_t capacity_;
  bool finished_ = false;
  bool stopped_ = false;
};

}  // namespace brelk::matrix::store
