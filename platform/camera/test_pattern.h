#pragma once

#include <cstdint>

#include "platform/capture/frame.h"

namespace brelk::camera {

// A picture of the built-in test camera (`width` and `height` even): a vertical luma gradient on a
// tinted background, a square circling the middle (a full swing every 2π × 30 frames) and a bar along
// the bottom that grows over 60 frames, so motion and rate show at a glance.
capture::I420Buffer make_test_frame(std::uint32_t width, std::uint32_t height, std::uint64_t frame);

}  // namespace brelk::camera
