#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/camera/camera_time.h"
#include "core/camera/frame_tap.h"
#include "platform/capture/frame.h"

namespace brelk::camera {

// Where a preview's pictures go: JPEG bytes with their size.
using JpegConsumer =
    std::function<void(std::vector<std::uint8_t> jpeg, std::uint32_t width, std::uint32_t height)>;

inline constexpr std::uint8_t kPreviewQuality = 78;

// A camera preview's frame consumer: at most one picture per interval, each as a JPEG no wider than the
// width limit. Used by one camera thread; needs no lock.
class PreviewFrameSink final : public FrameTap {
 public:
  // `rate` pictures per second (0 or 1: one per second).
  PreviewFrameSink(std::uint32_t rate, std::uint32_t max_width, JpegConsumer consumer, CameraTime& time,
                   std::uint8_t quality = kPreviewQuality);

  // The interval starts before the encoding: a picture that fails to encode still uses it up.
  void deliver(const capture::I420Buffer& picture) override;

  CameraTime::Clock::duration interval() const { return interval_; }

 private:
  CameraTime::Clock::duration interval_;
  std::optional<CameraTime::TimePoint> last_sent_;
  JpegConsumer consumer_;
  std::uint32_t max_width_;
  std::uint8_t quality_;
  CameraTime& time_;
};

// 1 s for a rate of 0 or 1, else 1,000,000 / rate µs.
CameraTime::Clock::duration preview_interval(std::uint32_t rate);

}  // namespace brelk::camera
