/*
 * Runs the camera of a call: opens a capture, publishes it as a video track, and takes both down
 * again. A start empties the slot, opens the device, publishes at the size the device gives and
 * then connects the track. Pictures arrive on the capture thread and go to the track through
 * SourceSlot and to further sinks through FrameTaps. CallCameraSlot keeps the owning record under
 * an async lock and a readable copy under a plain one. Blocking calls are sent to the pool.
 */
#include "core/camera/call_camera.h"

#include "base/log/log.h"

namespace brelk::camera {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::camera";

// The handle moves into the closure, which stays in this coroutine's frame until the pool has run
// it. Closing waits for the capture thread, hence the pool.
rt::Task<void> close_on_pool(Cameras& cameras, rt::BlockingPool& blocking, CameraHandle handle) {
  auto close = [&cameras, handle = std::move(handle)]() mutable {
    cameras.close(handle);
    return true;
  };
  (void)co_await rt::run_blocking(blocking, close);
}

}  // namespace

mediaroom::VideoFrame video_frame_of(const capture::I420Buffer& picture, std::int64_t timestamp_us) {
  mediaroom::VideoFrame frame{.width = static_cast<int>(picture.width),
                              .height = static_cast<int>(picture.height)};
  // One allocation for the three planes, which must follow each other as Y, U, V.
  frame.i420.reserve(picture.y.size() + picture.u.size() + picture.v.size());
  frame.i420.insert(frame.i420.end(), picture.y.begin(), picture.y.end());
  frame.i420.insert(frame.i420.end(), picture.u.begin(), picture.u.end());
  frame.i420.insert(frame.i420.end(), picture.v.begin(), picture.v.end());
  frame.timestamp_us = timestamp_us;
  return frame;
}

std::uint64_t FrameTaps::add(std::unique_ptr<FrameTap> sink) {
  std::lock_guard lock(mutex_);
  // Ids rise from 1 and are not reused, so a stale id cannot remove a later sink.
  const std::uint64_t id = next_id_++;
  sinks_.emplace(id, std::move(sink));
  return id;
}

bool FrameTaps::remove(std::uint64_t id) {
  // Declared before the lock and so destroyed after it: the sink's destructor runs with the mutex
  // free.
  std::unique_ptr<FrameTap> gone;
  std::lock_guard lock(mutex_);
  auto found = sinks_.find(id);
  if (found == sinks_.end()) {
    return false;
  }
  gone = std::move(found->second);
  sinks_.erase(found);
  return true;
}

void FrameTaps::deliver(const capture::I420Buffer& picture) {
  // Held through the deliveries, so once remove returns its sink gets no more pictures. A sink
  // must not call add or remove from here: the mutex is not recursive.
  std::lock_guard lock(mutex_);
  for (auto& [id, sink] : sinks_) {
    sink->deliver(picture);
  }
}

void SourceSlot::set(std::shared_ptr<mediaroom::LocalVideoTrack> track) {
  std::lock_guard lock(mutex_);
  track_ = std::move(track);
}

void SourceSlot::push(const capture::I420Buffer& picture, CameraTime::TimePoint now) {
  std::shared_ptr<mediaroom::LocalVideoTrack> track;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the push runs without the lock, with the track kept alive meanwhile.
    track = track_;
  }
  if (!track) {
    return;
  }
  const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - started_).count();
  track->push(video_frame_of(picture, since));
}

std::optional<CurrentCamera> CallCameraSlot::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void CallCameraSlot::set_current(std::optional<CurrentCamera> camera) {
  std::lock_guard lock(mutex_);
  current_ = std::move(camera);
}

mediaroom::PublishVideoOptions camera_publish_options(std::uint32_t width, std::uint32_t height) {
  mediaroom::PublishVideoOptions options{
      .name = "camera",
      .source = mediaroom::TrackSource::camera,
      .codec = mediaroom::VideoCodec::h264,
      .width = static_cast<int>(width),
      .height = static_cast<int>(height),
      .max_bitrate = height < 700 ? 900'000 : 1'700'000,
      .max_framerate = 30,
      .simulcast = height >= 401,
  };
  if (options.simulcast) {
    const std::uint32_t layer_height = std::min<std::uint32_t>(360, height);
    // The product is taken in 64 bits and the width rounded down to even: 1244x700 gives 1244 *
    // 360 / 700 = 639, then 638. Height is at least 401 here, so the divisor is not zero.
    const auto layer_width =
        static_cast<std::uint32_t>(std::uint64_t{width} * layer_height / height) & ~std::uint32_t{1};
    options.simulcast_layers = {{.width = static_cast<int>(layer_width),
                                 .height = static_cast<int>(layer_height),
                                 .max_bitrate = 450'000,
                                 .max_framerate = 20}};
  }
  return options;
}

rt::Task<void> stop_call_camera(CallCamera camera, std::shared_ptr<mediaroom::MediaRoom> room) {
  auto unpublish = [room, sid = camera.sid] { return room->unpublish(sid); };
  if (auto done = co_await rt::run_blocking(camera.blocking.get(), unpublish); !done) {
    LOG_DEBUG("camera: unpublish {}: {}", camera.sid, done.error().chain_text());
  }
  // Reached after a failed unpublish too. The handle is taken out so that the wait for its thread
  // happens on the pool and not in a destructor here.
  if (auto capture = std::exchange(camera.capture, std::nullopt)) {
    co_await close_on_pool(camera.cameras.get(), camera.blocking.get(), std::move(*capture));
  }
}

namespace {

// The change itself, under the slot's lock from taking the old camera out to storing the new one.
rt::Task<Result<StartedCamera>> start_locked(const CameraCall& call, CameraDeps& deps,
                                             const CameraRequest& request) {
  // Held until this coroutine ends, across the awaits, so a second start waits for this one to
  // finish or fail.
  auto inner = co_await call.slot->inner.lock();
  auto old = std::exchange(*inner, std::nullopt);
  const bool replaced = old.has_value();
  if (old) {
    call.slot->set_current(std::nullopt);
    co_await stop_call_camera(std::move(*old), call.room);
  }

  auto source = std::make_shared<SourceSlot>(deps.time.now());
  auto taps = std::make_shared<FrameTaps>();
  // Runs on the capture thread. It shares ownership of both objects, so they last as long as the
  // capture uses them.
  CameraConsumer consumer = [source, taps, &time = deps.time](const capture::I420Buffer& picture) {
    source->push(picture, time.now());
    taps->deliver(picture);
  };
  auto open = [&deps, request, consumer = std::move(consumer)]() mutable {
    return deps.cameras.start(request, std::move(consumer));
  };
  auto capture = co_await rt::run_blocking(deps.blocking, open);
  if (!capture) {
    co_return fail(std::move(capture.error()));
  }

  // Publishing needs the size the device settled on, so it comes after the open.
  auto publish = [room = call.room,
                  options = camera_publish_options(capture->resolution.width, capture->resolution.height)] {
    return room->publish_video(options);
  };
  auto track = co_await rt::run_blocking(deps.blocking, publish);
  if (!track) {
    // Nothing is in the slot yet, so the capture has to be closed here.
    co_await close_on_pool(deps.cameras, deps.blocking, std::move(*capture));
    co_return fail(std::move(track.error()).context("publish camera"));
  }
  source->set(*track);

  CurrentCamera current{.sid = (*track)->sid(),
                        .device = capture->id,
                        .name = capture->name,
                        .stats = capture->stats,
                        .alive = capture->running,
                        .taps = taps};
  call.slot->set_current(current);
  *inner = CallCamera{.sid = current.sid,
                      .track = *track,
                      .source = source,
                      .capture = std::move(*capture),
                      .cameras = deps.cameras,
                      .blocking = deps.blocking};
  co_return StartedCamera{std::move(current), replaced};
}

}  // namespace

rt::Task<Result<StartedCamera>> start_call_camera(CameraCall call, CameraDeps deps, CameraRequest request) {
  // The slot's lock is free again by the time the flags are recomputed.
  auto started = co_await start_locked(call, deps, request);
  // Also after a failure: a camera taken down before it is off in the flags too.
  call.flags_changed();
  co_return started;
}

rt::Task<bool> turn_call_camera_off(CameraCall call) {
  std::optional<CallCamera> camera;
  {
    auto inner = co_await call.slot->inner.lock();
    camera = std::exchange(*inner, std::nullopt);
  }
  call.slot->set_current(std::nullopt);
  call.flags_changed();
  if (!camera) {
    co_return false;
  }
  co_await stop_call_camera(std::move(*camera), call.room);
  co_return true;
}

}  // namespace brelk::camera
