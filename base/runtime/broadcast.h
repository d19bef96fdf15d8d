#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "base/runtime/detail/wait_core.h"
#include "base/runtime/executor.h"

namespace brelk::rt {

// What a broadcast receiver gets: a value, word that it fell behind and `skipped` values were dropped
// for it, or the end (the sender is gone and everything was read).
template <class T>
struct Lagged {
  std::uint64_t skipped = 0;
};
struct BroadcastClosed {};
template <class T>
using BroadcastItem = std::variant<T, Lagged<T>, BroadcastClosed>;

namespace detail {

template <class T>
struct BroadcastQueue final : WaitCore {
  explicit BroadcastQueue(std::size_t limit) : capacity(limit) {}
  bool ready_locked() const override { return !queue.empty() || skipped > 0 || closed; }

  using WaitCore::mutex_;
  using WaitCore::wake_all;

  const std::size_t capacity;
  std::deque<T> queue;
  std::uint64_t skipped = 0;
  bool closed = false;
};

template <class T>
struct BroadcastHub {
  std::mutex mutex;
  std::vector<std::weak_ptr<BroadcastQueue<T>>> receivers;
  bool closed = false;
};

}  // namespace detail

template <class T>
class BroadcastReceiver {
 public:
  explicit BroadcastReceiver(std::shared_ptr<detail::BroadcastQueue<T>> queue) : queue_(std::move(queue)) {}

  // The next value in sending order; a lag notice first when values were dropped for this receiver.
  // Throws operation_aborted when the waiting task is aborted.
  Task<BroadcastItem<T>> receive() { return receive(queue_); }

 private:
  static Task<BroadcastItem<T>> receive(std::shared_ptr<detail::BroadcastQueue<T>> queue) {
    for (;;) {
      {
        std::lock_guard lock(queue->mutex_);
        if (queue->skipped > 0) {
          BroadcastItem<T> lagged(Lagged<T>{queue->skipped});
          queue->skipped = 0;
          co_return lagged;
        }
        if (!queue->queue.empty()) {
          BroadcastItem<T> value(std::move(queue->queue.front()));
          queue->queue.pop_front();
          co_return value;
        }
        if (queue->closed) {
          co_return BroadcastItem<T>(BroadcastClosed{});
        }
      }
      co_await detail::WaitCore::wait(queue);
    }
  }

  std::shared_ptr<detail::BroadcastQueue<T>> queue_;
};

// One sender, any number of receivers, each with a queue of `capacity` values: a receiver that falls
// further behind loses its oldest values and is told how many. The sender never waits. Destroying the
// sender (or `close`) ends every receiver after what it still holds.
template <class T>
class BroadcastSender {
 public:
  explicit BroadcastSender(std::size_t capacity)
      : capacity_(capacity == 0 ? 1 : capacity), hub_(std::make_shared<detail::BroadcastHub<T>>()) {}
  ~BroadcastSender() { close(); }
  BroadcastSender(const BroadcastSender&) = delete;
  BroadcastSender& operator=(const BroadcastSender&) = delete;

  // A receiver that gets every value sent from now on.
  BroadcastReceiver<T> subscribe() {
    auto queue = std::make_shared<detail::BroadcastQueue<T>>(capacity_);
    std::lock_guard lock(hub_->mutex);
    queue->closed = hub_->closed;
    std::erase_if(hub_->receivers, [](const auto& weak) { return weak.expired(); });
    hub_->receivers.push_back(queue);
    return BroadcastReceiver<T>(std::move(queue));
  }

  // Hands a copy to every receiver; returns how many received it.
  std::size_t send(const T& value) {
    std::vector<std::shared_ptr<detail::BroadcastQueue<T>>> targets;
    {
      std::lock_guard lock(hub_->mutex);
      if (hub_->closed) {
        return 0;
      }
      for (const auto& weak : hub_->receivers) {
        if (auto queue = weak.lock()) {
          targets.push_back(std::move(queue));
        }
      }
    }
    for (const auto& queue : targets) {
      std::unique_lock lock(queue->mutex_);
      if (queue->queue.size() >= queue->capacity) {
        queue->queue.pop_front();
        ++queue->skipped;
      }
      queue->queue.push_back(value);
      queue->wake_all(lock);
    }
    return targets.size();
  }

  void close() {
    std::vector<std::shared_ptr<detail::BroadcastQueue<T>>> targets;
    {
      std::lock_guard lock(hub_->mutex);
      if (hub_->closed) {
        return;
      }
      hub_->closed = true;
      for (const auto& weak : hub_->receivers) {
        if (auto queue = weak.lock()) {
          targets.push_back(std::move(queue));
        }
      }
    }
    for (const auto& queue : targets) {
      std::unique_lock lock(queue->mutex_);
      queue->closed = true;
      queue->wake_all(lock);
    }
  }

 private:
  std::size_t capacity_;
  std::shared_ptr<detail::BroadcastHub<T>> hub_;
};

}  // namespace brelk::rt
