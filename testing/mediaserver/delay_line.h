#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <queue>
#include <random>
#include <thread>
#include <vector>

#include "platform/mediaroom/peer/peer_connection.h"

namespace brelk::mediaserver {

// A jittery network on the way to subscribers: each packet given to it is pushed to its feed after a
// delay drawn evenly from 0 to `most` (the same draws every run), so packets may overtake one another.
// Its own thread pushes them; what is still held when it is destroyed is dropped.
class DelayLine {
 public:
  explicit DelayLine(std::chrono::milliseconds most);
  ~DelayLine();
  DelayLine(const DelayLine&) = delete;
  DelayLine& operator=(const DelayLine&) = delete;

  void push(std::shared_ptr<mediaroom::LocalRtpFeed> feed, std::span<const std::uint8_t> packet);

 private:
  using Clock = std::chrono::steady_clock;
  struct Held {
    Clock::time_point due;
    std::uint64_t order;  // of equal due times, the first given goes first
    std::shared_ptr<mediaroom::LocalRtpFeed> feed;
    std::vector<std::uint8_t> packet;
    bool operator>(const Held& other) const {
      return due != other.due ? due > other.due : order > other.order;
    }
  };
  void run(std::stop_token stop);

  std::chrono::milliseconds most_;
  std::mt19937 draws_{62};
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::priority_queue<Held, std::vector<Held>, std::greater<>> held_;
  std::uint64_t given_ = 0;
  std::jthread thread_;  // last: it stops before the queue goes
};

}  // namespace brelk::mediaserver
