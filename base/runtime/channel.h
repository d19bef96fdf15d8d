/*
 * Passes values between tasks through a shared state guarded by its mutex: one value once, or a
 * queue fed by many senders. A sender changes the state under the lock and wakes the receiver; a
 * receiver looks at the state under the lock, and if there is nothing to take it waits outside the
 * lock and looks again. Each end marks the state when it is destroyed or assigned over, which is
 * how the other end learns that it is gone. A moved-from end holds no state, and its operations
 * then fail or report the end.
 */
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/error/error.h"
#include "base/runtime/detail/wait_core.h"
#include "base/runtime/executor.h"

namespace brelk::rt {

namespace detail {

// ready_locked must be true in each case where receive can return; otherwise a receiver could go
// on sleeping beside a value or an end.
template <class T>
struct OneshotState final : WaitCore {
  bool ready_locked() const override { return value.has_value() || sender_gone; }

  using WaitCore::mutex_;
  using WaitCore::wake_all;

  std::optional<T> value;
  bool sender_gone = false;  // Sent or dropped.
  bool receiver_gone = false;
};

template <class T>
struct UnboundedState final : WaitCore {
  bool ready_locked() const override { return !queue.empty() || senders == 0; }

  using WaitCore::mutex_;
  using WaitCore::wake_all;

  std::deque<T> queue;
  // Starts at 1 for the sender that unbounded() builds from the state; that constructor does not
  // count itself, only copies do.
  std::size_t senders = 1;
  bool receiver_gone = false;
};

}  // namespace detail

// ---- One value, once ----

template <class T>
class OneshotSender {
 public:
  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneshotSender() { close(); }

  // False when the receiver is gone or a value was already sent.
  bool send(T value) {
    // Gives up the state for good, so a second send finds null and returns false, and the
    // destructor has nothing left to close.
    auto state = std::move(state_);
    if (!state) {
      return false;
    }
    std::unique_lock lock(state->mutex_);
    // Set together with the value under one lock. The receiver looks at the value first, so it
    // takes this as "closed" only when no value is there.
    state->sender_gone = true;
    if (state->receiver_gone) {
      return false;
    }
    state->value.emplace(std::move(value));
    state->wake_all(lock);
    return true;
  }

 private:
  void close() {
    if (auto state = std::move(state_)) {
      std::unique_lock lock(state->mutex_);
      state->sender_gone = true;
      state->wake_all(lock);
    }
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
 public:
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneshotReceiver() { close(); }

  // The sent value, or the error "closed" when the sender is gone without sending (or the value was
  // already received). Throws operation_aborted when the waiting task is aborted.
  Task<Result<T>> receive() { return receive(state_); }

 private:
  // Static and given its own shared_ptr, so the coroutine keeps the state alive even if the
  // receiver object is moved or destroyed while it waits.
  static Task<Result<T>> receive(std::shared_ptr<detail::OneshotState<T>> state) {
    if (!state) {
      co_return fail("closed");
    }
    for (;;) {
      {
        std::lock_guard lock(state->mutex_);
        if (state->value) {
          Result<T> result(std::move(*state->value));
          // Emptied so that a later receive falls through to sender_gone and reports "closed"
          // instead of handing out a moved-from value.
          state->value.reset();
          co_return result;
        }
        if (state->sender_gone) {
          co_return fail("closed");
        }
      }
      // Reached only after the lock's scope has ended, as a sender needs the mutex to deliver.
      // Waking proves nothing by itself, so the loop checks the state again.
      co_await detail::WaitCore::wait(state);
    }
  }

  void close() {
    if (auto state = std::move(state_)) {
      // Declared before the lock and so destroyed after it is released: the destructor of T runs
      // without the mutex held.
      std::optional<T> dropped;
      std::lock_guard lock(state->mutex_);
      state->receiver_gone = true;
      dropped.swap(state->value);
    }
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto state = std::make_shared<detail::OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

// ---- Any number of values from any number of senders to one receiver ----

template <class T>
class UnboundedSender {
 public:
  explicit UnboundedSender(std::shared_ptr<detail::UnboundedState<T>> state) : state_(std::move(state)) {}
  // The count goes up under the mutex because other senders may be closing at the same time.
  // Copying a moved-from sender gives another one without state.
  UnboundedSender(const UnboundedSender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex_);
      ++state_->senders;
    }
  }
  UnboundedSender(UnboundedSender&&) noexcept = default;
  // Takes its argument by value, so one operator serves copy and move. The old state leaves with
  // other, whose destructor lowers that state's count; self-assignment ends with the count
  // unchanged.
  UnboundedSender& operator=(UnboundedSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~UnboundedSender() { close(); }

  // False when the receiver is gone (the value is dropped).
  bool send(T value) {
    if (!state_) {
      return false;
    }
    std::unique_lock lock(state_->mutex_);
    if (state_->receiver_gone) {
      return false;
    }
    state_->queue.push_back(std::move(value));
    state_->wake_all(lock);
    return true;
  }

 private:
  void close() {
    if (auto state = std::move(state_)) {
      std::unique_lock lock(state->mutex_);
      // Only the last sender to go wakes the receiver, since the end is reported at a count of
      // zero.
      if (--state->senders == 0) {
        state->wake_all(lock);
      }
    }
  }

  std::shared_ptr<detail::UnboundedState<T>> state_;
};

template <class T>
class UnboundedReceiver {
 public:
  explicit UnboundedReceiver(std::shared_ptr<detail::UnboundedState<T>> state) : state_(std::move(state)) {}
  UnboundedReceiver(UnboundedReceiver&&) noexcept = default;
  UnboundedReceiver& operator=(UnboundedReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~UnboundedReceiver() { close(); }

  // The next value in sending order; nullopt once every sender is gone and the queue is empty.
  // Throws operation_aborted when the waiting task is aborted.
  Task<std::optional<T>> receive() { return receive(state_); }

  // The next value if one is queued.
  std::optional<T> try_receive() {
    if (!state_) {
      return std::nullopt;
    }
    std::lock_guard lock(state_->mutex_);
    return pop_locked(*state_);
  }

 private:
  // The caller must hold the state's mutex; try_receive and receive share this so both take values
  // in the same order.
  static std::optional<T> pop_locked(detail::UnboundedState<T>& state) {
    if (state.queue.empty()) {
      return std::nullopt;
    }
    std::optional<T> value(std::move(state.queue.front()));
    state.queue.pop_front();
    return value;
  }

  static Task<std::optional<T>> receive(std::shared_ptr<detail::UnboundedState<T>> state) {
    if (!state) {
      co_return std::nullopt;
    }
    for (;;) {
      {
        std::lock_guard lock(state->mutex_);
        // Checked before the sender count, so values queued by senders that have since gone are
        // still delivered.
        if (auto value = pop_locked(*state)) {
          co_return value;
        }
        if (state->senders == 0) {
          co_return std::nullopt;
        }
      }
      co_await detail::WaitCore::wait(state);
    }
  }

  void close() {
    if (auto state = std::move(state_)) {
      // Outlives the lock, so queued values are destroyed after the mutex is released. Values left
      // in the queue are dropped here, and later sends return false.
      std::deque<T> dropped;
      std::lock_guard lock(state->mutex_);
      state->receiver_gone = true;
      dropped.swap(state->queue);
    }
  }

  std::shared_ptr<detail::UnboundedState<T>> state_;
};

template <class T>
std::pair<UnboundedSender<T>, UnboundedReceiver<T>> unbounded() {
  auto state = std::make_shared<detail::UnboundedState<T>>();
  return {UnboundedSender<T>(state), UnboundedReceiver<T>(state)};
}

}  // namespace brelk::rt
