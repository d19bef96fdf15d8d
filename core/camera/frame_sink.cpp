/*
 * Takes a camera's decoded pictures through pacing, scaling and counting to the consumer, all on
 * the calling thread. The first delivered size also goes into StartChannel, where whoever started
 * the camera can wait for it. Pacing state lives in the sink without a lock, so one thread at a
 * time may push; the statistics are atomic and the channel has its own mutex.
 */
#include "core/camera/frame_sink.h"

#include <libyuv/scale.h>

namespace brelk::camera {

namespace {

std::uint32_t even_at_least_2(std::uint64_t side) {
  return side < 3 ? 2 : static_cast<std::uint32_t>(side & ~std::uint64_t{1});
}

// Mean luma × 10 over about 4,096 samples.
std::uint64_t brightness_of(const capture::I420Buffer& picture) {
  const std::size_t n = picture.y.size();
  // 1280 × 720 has 921,600 luma bytes, so every 225th is read: 4,096 samples.
  const std::size_t step = std::max<std::size_t>(n / 4096, 1);
  std::uint64_t sum = 0;
  for (std::size_t at = 0; at < n; at += step) {
    sum += picture.y[at];
  }
  return sum * 10 / std::max<std::size_t>(n / step, 1);
}

}  // namespace

void StartChannel::send(Message message) {
  {
    std::lock_guard lock(mutex_);
    if (message_ || closed_) {
      return;
    }
    message_ = std::move(message);
  }
  wake_.notify_all();
}

void StartChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  wake_.notify_all();
}

std::optional<StartChannel::Message> StartChannel::wait_until(CameraTime& time,
                                                              CameraTime::TimePoint deadline) {
  std::unique_lock lock(mutex_);
  time.wait_until(wake_, lock, deadline, [this] { return message_.has_value() || closed_; });
  // Returns a copy and leaves the message in place, so a later wait gets it too, even after
  // close().
  return message_;
}

CameraTime::Clock::duration minimum_frame_interval(std::uint32_t fps) {
  // 30 fps gives 31,666 µs instead of 33,333, so a picture that arrives slightly early is not
  // dropped.
  return std::chrono::microseconds(950'000 / std::max<std::uint32_t>(fps, 1));
}

Resolution paced_size(std::uint32_t width, std::uint32_t height, std::uint32_t limit) {
  std::uint64_t w = width, h = height;
  if (limit != 0 && height > limit) {
    w = std::uint64_t{width} * limit / height;
    h = limit;
  }
  // Evenness applies without a limit too: 641 × 481 becomes 640 × 480 and is then scaled.
  return {even_at_least_2(w), even_at_least_2(h)};
}

void push_camera_frame_paced(CameraFrameSink& sink, const capture::I420Buffer& picture) {
  const auto now = sink.time->now();
  if (sink.last_delivery) {
    // A clock reading before the last delivery counts as no time passed, which drops the picture.
    const auto passed = now > *sink.last_delivery ? now - *sink.last_delivery : CameraTime::Clock::duration{};
    if (passed < sink.min_interval) {
      return;
    }
  }
  sink.last_delivery = now;

  const Resolution size = paced_size(picture.width, picture.height, sink.height_limit);
  const capture::I420Buffer* delivered = &picture;
  capture::I420Buffer scaled;
  if (size.width != picture.width || size.height != picture.height) {
    // libyuv gets bare pointers and trusts the sizes, so the planes must be checked first. A
    // refused picture has already used up its interval.
    if (!capture::check_i420(picture.view())) {
      return;
    }
    scaled.resize(size.width, size.height);
    const auto chroma_in = static_cast<int>(picture.chroma_width());
    const auto chroma_out = static_cast<int>(scaled.chroma_width());
    libyuv::I420Scale(picture.y.data(), static_cast<int>(picture.width), picture.u.data(), chroma_in,
                      picture.v.data(), chroma_in, static_cast<int>(picture.width),
                      static_cast<int>(picture.height), scaled.y.data(), static_cast<int>(scaled.width),
                      scaled.u.data(), chroma_out, scaled.v.data(), chroma_out,
                      static_cast<int>(scaled.width), static_cast<int>(scaled.height), libyuv::kFilterBox);
    delivered = &scaled;
  }

  sink.stats->brightness.store(brightness_of(*delivered));
  sink.stats->width.store(delivered->width);
  sink.stats->height.store(delivered->height);
  sink.stats->frames.fetch_add(1);
  // The statistics are stored before this message, so whoever receives it finds at least one frame
  // counted.
  if (!sink.first_sent) {
    sink.first_sent = true;
    sink.start->send(Resolution{delivered->width, delivered->height});
  }
  sink.consumer(*delivered);
}

}  // namespace brelk::camera
