#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace brelk::mediaroom {

// A queue filled by one side and drained by another, optionally bounded (the oldest item goes).
template <class T>
class BlockingQueue {
 public:
  explicit BlockingQueue(std::size_t capacity = 0) : capacity_(capacity) {}

  // Returns the number of items dropped so far when this push dropped one.
  std::optional<std::uint64_t> push(T item) {
    std::optional<std::uint64_t> dropped;
    {
      std::lock_guard lock(mutex_);
      if (closed_)
        return std::nullopt;
      if (capacity_ != 0 && items_.size() >= capacity_) {
        items_.pop_front();
        dropped = ++dropped_;
      }
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
    return dropped;
  }

  // Pushes `item` in place of a queued item it supersedes (`supersedes(queued)`), which goes, so a
  // flood of state updates holds one item, the newest, at the back.
  template <class Supersedes>
  void push_superseding(T item, Supersedes supersedes) {
    {
      std::lock_guard lock(mutex_);
      if (closed_)
        return;
      std::erase_if(items_, supersedes);
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }

  std::optional<T> pop(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return !items_.empty() || closed_; });
    return take(lock);
  }

  std::optional<T> try_pop() {
    std::unique_lock lock(mutex_);
    return take(lock);
  }

  // Closed and drained.
  bool finished() const {
    std::lock_guard lock(mutex_);
    return closed_ && items_.empty();
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::optional<T> take(std::unique_lock<std::mutex>&) {
    if (items_.empty())
      return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  std::uint64_t dropped_ = 0;
  bool closed_ = false;
};

}  // namespace brelk::mediaroom
