/*
 * Puts the steady clock and the standard library's waits behind CameraTime, as one shared object
 * without state of its own.
 */
#include "core/camera/camera_time.h"

#include <thread>

namespace brelk::camera {

namespace {

class RealCameraTime final : public CameraTime {
 public:
  TimePoint now() const override { return Clock::now(); }
  void sleep_until(TimePoint deadline) override { std::this_thread::sleep_until(deadline); }
  bool wait_until(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                  const std::function<bool()>& ready) override {
    // The predicate form rechecks after spurious wake-ups and once more at the deadline.
    return wake.wait_until(lock, deadline, ready);
  }
};

}  // namespace

CameraTime& real_camera_time() {
  static RealCameraTime time;
  return time;
}

}  // namespace brelk::camera
