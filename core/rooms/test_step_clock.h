#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "base/runtime/clock.h"

namespace brelk::rooms::testing {

// Virtual time that moves only by the waits asked of it (and, when set, by the time the work after each
// wait takes), recording every wait; before the n-th wait (from 1) it runs `before_wait`.
class StepClock final : public rt::Clock {
 public:
  static constexpr std::chrono::system_clock::time_point kSystemStart{std::chrono::seconds(1'767'225'600)};

  explicit StepClock(Duration per_wait = Duration::zero()) : per_wait_(per_wait) {}

  std::function<rt::Task<void>(int)> before_wait = [](int) -> rt::Task<void> { co_return; };

  TimePoint now() const override {
    std::lock_guard lock(mutex_);
    return TimePoint(elapsed_);
  }
  std::chrono::system_clock::time_point system_now() const override {
    return kSystemStart +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(now().time_since_epoch());
  }
  rt::Task<void> sleep_until(TimePoint deadline) override {
    int count = 0;
    {
      std::lock_guard lock(mutex_);
      const Duration wait = std::max(Duration::zero(), deadline - TimePoint(elapsed_));
      waits_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
      elapsed_ += wait + per_wait_;
      count = static_cast<int>(waits_.size());
    }
    co_await before_wait(count);
  }
  std::vector<std::chrono::milliseconds> waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  mutable std::mutex mutex_;
  Duration per_wait_;
  Duration elapsed_{};
  std::vector<std::chrono::milliseconds> waits_;
};

}  // namespace brelk::rooms::testing
