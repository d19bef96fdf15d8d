#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace brelk::camera {

// Where the camera threads read the time and wait, so tests can run them in virtual time.
class CameraTime {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  virtual ~CameraTime() = default;
  virtual TimePoint now() const = 0;
  virtual void sleep_until(TimePoint deadline) = 0;
  // Waits on `wake` (with `lock` held around each check) until `ready` holds or `deadline` passes;
  // answers whether `ready` held.
  virtual bool wait_until(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                          TimePoint deadline, const std::function<bool()>& ready) = 0;
};

// The machine's steady clock.
CameraTime& real_camera_time();

}  // namespace brelk::camera
