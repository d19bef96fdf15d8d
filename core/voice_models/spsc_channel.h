#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

// A bounded channel between one sending and one receiving thread. The non-waiting operations never
// block, take no lock and allocate nothing, so the capture thread can use them; the waiting ones are
// for the worker thread. Either side may close its end; the other side then sees the channel closed.
namespace brelk::voice_models {

template <class T, std::size_t N>
class SpscChannel {
 public:
  // False when the channel is full or the receiver has gone.
  bool try_send(T value) {
    if (receiver_closed_.load(std::memory_order_acquire)) {
      return false;
    }
    std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= N) {
      return false;
    }
    slots_[tail % N] = std::move(value);
    tail_.store(tail + 1, std::memory_order_release);
    signal();
    return true;
  }

  // Waits for room; false when the receiver has gone.
  bool send(T value) {
    for (;;) {
      std::uint32_t seen = events_.load(std::memory_order_acquire);
      if (receiver_closed_.load(std::memory_order_acquire)) {
        return false;
      }
      std::uint64_t tail = tail_.load(std::memory_order_relaxed);
      if (tail - head_.load(std::memory_order_acquire) < N) {
        slots_[tail % N] = std::move(value);
        tail_.store(tail + 1, std::memory_order_release);
        signal();
        return true;
      }
      events_.wait(seen, std::memory_order_acquire);
    }
  }

  // The oldest value, or nothing when the channel is empty.
  std::optional<T> try_receive() {
    std::uint64_t head = head_.load(std::memory_order_relaxed);
    if (tail_.load(std::memory_order_acquire) == head) {
      return std::nullopt;
    }
    std::optional<T> value(std::move(slots_[head % N]));
    head_.store(head + 1, std::memory_order_release);
    signal();
    return value;
  }

  // Waits for a value; nothing once the sender has gone and the channel is empty.
  std::optional<T> receive() {
    for (;;) {
      std::uint32_t seen = events_.load(std::memory_order_acquire);
      if (auto value = try_receive()) {
        return value;
      }
      if (sender_closed_.load(std::memory_order_acquire)) {
        return try_receive();
      }
      events_.wait(seen, std::memory_order_acquire);
    }
  }

  void close_sender() {
    sender_closed_.store(true, std::memory_order_release);
    signal();
  }
  void close_receiver() {
    receiver_closed_.store(true, std::memory_order_release);
    signal();
  }
  bool sender_closed() const { return sender_closed_.load(std::memory_order_acquire); }

 private:
  void signal() {
    events_.fetch_add(1, std::memory_order_acq_rel);
    events_.notify_all();
  }

  std::array<T, N> slots_{};
  std::atomic<std::uint64_t> head_{0};
  std::atomic<std::uint64_t> tail_{0};
  std::atomic<std::uint32_t> events_{0};
  std::atomic<bool> sender_closed_{false};
  std::atomic<bool> receiver_closed_{false};
};

}  // namespace brelk::voice_models
