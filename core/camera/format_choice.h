#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/camera/camera_format.h"

namespace brelk::camera {

// The camera mode closest to `height` lines at `fps`: a rate below 24 costs most, then the distance in
// lines (missing lines more than extra ones), then the pixel format's decoding cost; the first listed
// wins a tie. None for an empty list.
std::optional<CameraFormat> choose_camera_format(const std::vector<CameraFormat>& formats,
                                                 std::uint32_t height, std::uint32_t fps);

}  // namespace brelk::camera
