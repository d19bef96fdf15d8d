#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error/error.h"
#include "core/camera/camera_list.h"
#include "core/camera/frame_sink.h"

namespace brelk::camera {

// What a caller asks of a camera: a name, an id, "test", or none for the default; the wanted height
// (also the limit pictures are scaled down to; 0 none) and frame rate.
struct CameraRequest {
  std::optional<std::string> device;
  std::uint32_t height = 720;
  std::uint32_t fps = 30;
};

// The capture thread of a camera: stopped and joined when it goes (also when its owner forgot to close).
class CameraThread {
 public:
  CameraThread() = default;
  CameraThread(std::thread thread, std::shared_ptr<std::atomic<bool>> stop)
      : thread_(std::move(thread)), stop_(std::move(stop)) {}
  CameraThread(CameraThread&&) noexcept = default;
  CameraThread& operator=(CameraThread&& other) noexcept {
    join();
    thread_ = std::move(other.thread_);
    stop_ = std::move(other.stop_);
    return *this;
  }
  ~CameraThread() { join(); }

  // Blocks until the thread has seen its stop flag (up to one frame read).
  void join() {
    if (thread_.joinable()) {
      stop_->store(true);
      thread_.join();
    }
  }

 private:
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> stop_;
};

// A running camera, owned by its caller, closed with `Cameras::close`.
struct CameraHandle {
  std::string name;
  std::string id;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<CameraStats> stats;
  // Cleared by the thread once its loop has ended, whatever ended it.
  std::shared_ptr<std::atomic<bool>> running;
  CameraThread thread;
  Resolution resolution;
};

inline constexpr std::string_view kNoFrames =
    "Камера не даёт кадров — скорее всего, её держит другая программа: закройте Zoom, OBS, Teams, Skype или "
    "вкладку браузера с камерой и включите снова";

// The cameras of the machine and the program's test camera: listing, starting (one `brelk-camera` thread
// per open camera) and closing. Starting and closing block; callers run them on the blocking pool.
class Cameras {
 public:
  Cameras(CameraAccess& access, CameraTime& time) : access_(access), time_(time) {}
  ~Cameras();
  Cameras(const Cameras&) = delete;
  Cameras& operator=(const Cameras&) = delete;

  std::vector<CameraEntry> list() { return list_cameras(access_); }

  // Chooses the camera, starts its thread and waits up to 15 s for its first picture; the camera's
  // sentence when it cannot start.
  Result<CameraHandle> start(const CameraRequest& request, CameraConsumer consumer);

  // Stops the thread and waits for it (up to one frame read).
  void close(CameraHandle& handle);

 private:
  // A thread whose start timed out ends at its next stop check; a new start of the same device waits
  // for it, so the device is free again rather than reported busy.
  void join_departed(const std::string& id);

  CameraAccess& access_;
  CameraTime& time_;
  std::mutex mutex_;
  std::multimap<std::string, std::thread> departed_;
};

inline constexpr auto kStartPatience = std::chrono::seconds(15);

}  // namespace brelk::camera
