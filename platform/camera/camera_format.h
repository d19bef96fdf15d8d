#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brelk::camera {

// The pixel formats the program takes from cameras; their names are also how texts write them.
enum class PixelFormat { mjpeg, yuyv, nv12, gray, rawrgb, rawbgr };

std::string_view pixel_format_name(PixelFormat format);

// One mode of a camera: size, frame rate and pixel format.
struct CameraFormat {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  PixelFormat pixel = PixelFormat::yuyv;
  bool operator==(const CameraFormat&) const = default;
};

// "1280×720 30 fps MJPEG"
std::string format_text(const CameraFormat& format);

}  // namespace brelk::camera
