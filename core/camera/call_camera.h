#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/runtime/async_mutex.h"
#include "base/runtime/blocking.h"
#include "core/camera/cameras.h"
#include "core/camera/preview_sink.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::camera {

// Previews and watches that follow the call's own camera: extra consumers of its capture, by id.
class FrameTaps {
 public:
  std::uint64_t add(std::unique_ptr<FrameTap> sink);
  // Answers whether it was there; its sink (and so its mailbox) goes with it.
  bool remove(std::uint64_t id);
  void deliver(const capture::I420Buffer& picture);

 private:
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::unique_ptr<FrameTap>> sinks_;
};

// Where the call's frames go once the track exists; the capture runs before it and its first frames
// are dropped.
class SourceSlot {
 public:
  explicit SourceSlot(CameraTime::TimePoint started) : started_(started) {}
  void set(std::shared_ptr<mediaroom::LocalVideoTrack> track);
  // Stamps the picture with the microseconds since the camera's start and hands it to the track.
  void push(const capture::I420Buffer& picture, CameraTime::TimePoint now);

 private:
  std::mutex mutex_;
  std::shared_ptr<mediaroom::LocalVideoTrack> track_;
  CameraTime::TimePoint started_;
};

// What the rest of the program reads of the camera in the call.
struct CurrentCamera {
  std::string sid;     // the published track's id
  std::string device;  // the id of the camera opened
  std::string name;
  std::shared_ptr<CameraStats> stats;
  std::shared_ptr<std::atomic<bool>> alive;  // falls when the capture ends
  std::shared_ptr<FrameTaps> taps;
};

// What it takes to take the camera down again.
struct CallCamera {
  std::string sid;
  std::shared_ptr<mediaroom::LocalVideoTrack> track;
  std::shared_ptr<SourceSlot> source;
  std::optional<CameraHandle> capture;
  std::reference_wrapper<Cameras> cameras;
  std::reference_wrapper<rt::BlockingPool> blocking;
};

// The camera of one call. `inner` serialises camera changes; the current record has a plain lock of its
// own, taken inside `inner`, never the other way round.
class CallCameraSlot {
 public:
  rt::AsyncMutex<std::optional<CallCamera>> inner;

  std::optional<CurrentCamera> current() const;
  void set_current(std::optional<CurrentCamera> camera);

 private:
  mutable std::mutex mutex_;
  std::optional<CurrentCamera> current_;
};

// A camera picture as the media engine takes it.
mediaroom::VideoFrame video_frame_of(const capture::I420Buffer& picture, std::int64_t timestamp_us);

// The call's publishing options for a camera picture of this size.
mediaroom::PublishVideoOptions camera_publish_options(std::uint32_t width, std::uint32_t height);

// Everything the call camera uses outside the call.
struct CameraDeps {
  Cameras& cameras;
  rt::BlockingPool& blocking;
  CameraTime& time;
};

// The call of a camera change: its room, its camera slot, and how it recomputes its camera flag.
struct CameraCall {
  std::shared_ptr<mediaroom::MediaRoom> room;
  std::shared_ptr<CallCameraSlot> slot;
  std::function<void()> flags_changed;
};

struct StartedCamera {
  CurrentCamera camera;
  bool replaced = false;  // a camera was on before
};

// Publishes the camera as the track "camera", taking down the one on before; the old camera is gone
// before the new device opens. On failure no camera is left on and the flags say so.
rt::Task<Result<StartedCamera>> start_call_camera(CameraCall call, CameraDeps deps, CameraRequest request);

// Unpublishes the track (a failure is ignored), then closes the capture on the blocking pool.
rt::Task<void> stop_call_camera(CallCamera camera, std::shared_ptr<mediaroom::MediaRoom> room);

// Takes the camera out and down; answers whether one was on.
rt::Task<bool> turn_call_camera_off(CameraCall call);

}  // namespace brelk::camera
