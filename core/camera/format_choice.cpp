/*
 * Picks a camera mode by adding penalties for rate, lines and pixel format and keeping the lowest
 * sum. The penalties have no unit; their relative size alone decides what is given up first.
 */
#include "core/camera/format_choice.h"

#include <algorithm>

namespace brelk::camera {

namespace {

std::uint64_t pixel_cost(PixelFormat pixel) {
  switch (pixel) {
    case PixelFormat::nv12:
      return 0;
    case PixelFormat::yuyv:
      return 4;
    case PixelFormat::mjpeg:
      return 12;
    case PixelFormat::rawrgb:
    case PixelFormat::rawbgr:
      return 30;
    case PixelFormat::gray:
      return 400;
  }
  return 400;
}

std::uint64_t distance(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : b - a;
}

}  // namespace

std::optional<CameraFormat> choose_camera_format(const std::vector<CameraFormat>& formats,
                                                 std::uint32_t height, std::uint32_t fps) {
  if (formats.empty()) {
    return std::nullopt;
  }
  if (formats.size() == 1) {
    return formats.front();
  }
  const std::uint64_t target = std::max<std::uint32_t>(height, 120);
  std::optional<CameraFormat> best;
  std::uint64_t best_cost = 0;
  for (const auto& format : formats) {
    // For 30 asked, 15 fps costs (24 - 15) * 40 = 360, while 60 fps costs 30 * 2 = 60.
    const std::uint64_t rate_cost =
        format.fps < 24 ? (24 - format.fps) * 40ULL : distance(format.fps, fps) * 2;
    // For a target of 720, 480 lines cost 240 * 2 = 480 and 1080 lines cost 360 / 4 = 90.
    const std::uint64_t line_cost =
        format.height < target ? (target - format.height) * 2 : (format.height - target) / 4;
    const std::uint64_t cost = rate_cost + line_cost + pixel_cost(format.pixel);
    if (!best || cost < best_cost) {
      best = format;
      best_cost = cost;
    }
  }
  return best;
}

}  // namespace brelk::camera
