/*
 * Turns a running camera's pictures into JPEGs for a preview, on the thread that delivers them.
 * Pictures that come too soon after the last accepted one are dropped before the costly encoding.
 */
#include "core/camera/preview_sink.h"

#include "platform/capture/jpeg.h"

namespace brelk::camera {

CameraTime::Clock::duration preview_interval(std::uint32_t rate) {
  if (rate < 2) {
    return std::chrono::seconds(1);
  }
  // Whole microseconds, rounded down: 24 per second gives 41,666.
  return std::chrono::microseconds(1'000'000 / rate);
}

PreviewFrameSink::PreviewFrameSink(std::uint32_t rate, std::uint32_t max_width, JpegConsumer consumer,
                                   CameraTime& time, std::uint8_t quality)
    : interval_(preview_interval(rate)),
      consumer_(std::move(consumer)),
      max_width_(max_width),
      quality_(quality),
      time_(time) {}

void PreviewFrameSink::deliver(const capture::I420Buffer& picture) {
  const auto now = time_.now();
  if (last_sent_) {
    // Clamped to zero when the clock reads earlier than the last accepted picture.
    const auto passed = now > *last_sent_ ? now - *last_sent_ : CameraTime::Clock::duration{};
    if (passed < interval_) {
      return;
    }
  }
  last_sent_ = now;
  auto jpeg = capture::frame_to_jpeg(picture.view(), max_width_, quality_);
  if (jpeg) {
    consumer_(std::move(jpeg->jpeg), jpeg->width, jpeg->height);
  }
}

}  // namespace brelk::camera
