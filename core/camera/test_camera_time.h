#pragma once

// Test support: camera time that moves only when a test (or a sleeping camera thread) moves it.

#include <atomic>
#include <thread>

#include "core/camera/camera_time.h"

namespace brelk::camera::testing {

class ManualCameraTime final : public CameraTime {
 public:
  TimePoint now() const override { return TimePoint(Clock::duration(ticks_.load())); }
  void advance(Clock::duration by) { ticks_ += by.count(); }
  // A sleeper jumps to its deadline: the test camera runs as fast as its consumer takes pictures.
  void sleep_until(TimePoint deadline) override {
    auto current = ticks_.load();
    while (current < deadline.time_since_epoch().count() &&
           !ticks_.compare_exchange_weak(current, deadline.time_since_epoch().count())) {
    }
    std::this_thread::yield();
  }
  bool wait_until(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                  const std::function<bool()>& ready) override {
    while (!ready()) {
      if (now() >= deadline) {
        return false;
      }
      wake.wait_for(lock, std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  std::atomic<Clock::rep> ticks_{Clock::duration(std::chrono::seconds(1)).count()};
};

}  // namespace brelk::camera::testing
