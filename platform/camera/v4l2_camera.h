#pragma once

#include <memory>

#include "platform/camera/camera_access.h"
#include "platform/camera/v4l2_calls.h"

namespace brelk::camera {

// Cameras through V4L2: capture devices listed by their node number, frames by memory-mapped streaming.
// Errors carry the system's text and number ("Device or resource busy (os error 16)").
std::unique_ptr<CameraAccess> v4l2_camera_access(std::shared_ptr<V4l2Calls> calls);

// The V4L2 fourcc of a pixel format, and back (none for a format the program does not take).
std::uint32_t fourcc_of(PixelFormat format);
std::optional<PixelFormat> pixel_format_of(std::uint32_t fourcc);

}  // namespace brelk::camera
