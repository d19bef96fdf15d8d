/*
 * Turns pixel formats and camera modes into readable text.
 */
#include "platform/camera/camera_format.h"

namespace brelk::camera {

std::string_view pixel_format_name(PixelFormat format) {
  switch (format) {
    case PixelFormat::mjpeg:
      return "MJPEG";
    case PixelFormat::yuyv:
      return "YUYV";
    case PixelFormat::nv12:
      return "NV12";
    case PixelFormat::gray:
      return "GRAY";
    case PixelFormat::rawrgb:
      return "RAWRGB";
    case PixelFormat::rawbgr:
      return "RAWBGR";
  }
  // Only a value outside the enumerators gets here.
  return "?";
}

std::string format_text(const CameraFormat& format) {
  // The multiplication sign takes two bytes in UTF-8, so the text has more bytes than characters.
  return std::to_string(format.width) + "×" + std::to_string(format.height) + " " +
         std::to_string(format.fps) + " fps " + std::string(pixel_format_name(format.pixel));
}

}  // namespace brelk::camera
