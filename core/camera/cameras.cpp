/*
 * Opens cameras, one thread for each, and gives the caller a handle once the first picture has
 * come. The thread reports to start through a StartChannel that carries either a resolution or an
 * error sentence, and shares its stop flag, running flag and stats with the handle. A thread that
 * misses the deadline is parked in departed_ under its camera id and joined before the next start
 * of that id, or in the destructor.
 */
#include "core/camera/cameras.h"

#include "base/log/log.h"
#include "base/runtime/thread_name.h"
#include "core/camera/capture_loops.h"

namespace brelk::camera {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::camera";

std::optional<CameraEntry> choose(const std::vector<CameraEntry>& cameras,
                                  const std::optional<std::string>& device) {
  if (!device || device->empty()) {
    return pick_default_camera(cameras);
  }
  // Taken without looking at the list, so it works with the variable unset.
  if (*device == kTestCameraId) {
    return CameraEntry{std::string(kTestCameraId), std::string(kTestCameraName)};
  }
  // Names go before ids: with a camera named "1" at id "0", asking for "1" opens id "0".
  for (const auto& camera : cameras) {
    if (camera.name == *device) {
      return camera;
    }
  }
  for (const auto& camera : cameras) {
    if (camera.id == *device) {
      return camera;
    }
  }
  return pick_default_camera(cameras);
}

}  // namespace

Cameras::~Cameras() {
  std::lock_guard lock(mutex_);
  // These threads use this object's members, so they must end before it does.
  for (auto& [id, thread] : departed_) {
    thread.join();
  }
}

void Cameras::join_departed(const std::string& id) {
  std::vector<std::thread> waiting;
  {
    std::lock_guard lock(mutex_);
    auto [first, last] = departed_.equal_range(id);
    for (auto at = first; at != last; ++at) {
      // Moved out under the lock and joined after it, so a slow thread does not hold up other
      // starts. The erased entries are empty by then; destroying a joinable thread would end the
      // program.
      waiting.push_back(std::move(at->second));
    }
    departed_.erase(first, last);
  }
  for (auto& thread : waiting) {
    thread.join();
  }
}

Result<CameraHandle> Cameras::start(const CameraRequest& request, CameraConsumer consumer) {
  const auto cameras = list_cameras(access_);
  auto chosen = choose(cameras, request.device);
  if (!chosen) {
    return fail(std::string(kNoCamera));
  }
  join_departed(chosen->id);

  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto stats = std::make_shared<CameraStats>();
  auto running = std::make_shared<std::atomic<bool>>(true);
  auto start = std::make_shared<StartChannel>();
  std::thread thread;
  try {
    thread = std::thread([this, id = chosen->id, request, consumer = std::move(consumer), stats, stop,
                          running, start]() mutable {
      rt::set_current_thread_name("brelk-camera");
      CameraFrameSink sink{.start = start,
                           .min_interval = minimum_frame_interval(request.fps),
                           .consumer = std::move(consumer),
                           .stats = stats,
                           .height_limit = request.height,
                           .time = &time_};
      std::optional<std::string> failure;
      if (id == kTestCameraId) {
        run_fake_camera(request, sink, *stop, time_);
      } else {
        failure = run_camera_capture(access_, id, request, sink, *stop, time_);
      }
      running->store(false);
      if (failure) {
        LOG_WARN("camera: {}", *failure);
        // After the first picture start no longer listens; the caller learns of the end from the
        // running flag.
        if (!sink.first_sent) {
          start->send(*failure);
        }
      }
      start->close();
    });
  } catch (const std::system_error& error) {
    return fail(Error(error.what()).context("camera thread"));
  }

  auto message = start->wait_until(time_, time_.now() + kStartPatience);
  if (message && std::holds_alternative<Resolution>(*message)) {
    return CameraHandle{.name = chosen->name,
                        .id = chosen->id,
                        .stop = stop,
                        .stats = std::move(stats),
                        .running = running,
                        .thread = CameraThread(std::move(thread), stop),
                        .resolution = std::get<Resolution>(*message)};
  }
  // Error or timeout: either way the thread is told to stop. With a message it is at its end and
  // can be joined at once; without one it may still be waiting in a read, so it is parked.
  stop->store(true);
  if (message) {
    thread.join();
    return fail(std::get<std::string>(*message));
  }
  {
    std::lock_guard lock(mutex_);
    departed_.emplace(chosen->id, std::move(thread));
  }
  return fail(std::string(kNoFrames));
}

void Cameras::close(CameraHandle& handle) {
  handle.stop->store(true);
  // Does nothing on a handle closed before: a joined thread is no longer joinable.
  handle.thread.join();
}

}  // namespace brelk::camera
