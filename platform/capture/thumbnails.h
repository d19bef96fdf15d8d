#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/capture/frame.h"

namespace brelk::capture {

// A full-size still picture of a window or a monitor, 32-bit BGRA with a stride of 4 × width.
struct Thumbnail {
  std::vector<std::uint8_t> data;
  std::uint32_t stride = 0;
  std::uint32_t width = 0;  // 1 to 8,192, as the height
  std::uint32_t height = 0;

  BgraView view() const { return {data, stride, width, height}; }
};

// A packed copy of a picture (stride 4 × width); the picture must have passed check_bgra.
Thumbnail copy_picture(const BgraView& pixels);

// Nothing for a window that is gone or not shown, or a side outside 1 to 8,192.
std::optional<Thumbnail> window_thumbnail(std::uint64_t window);

// The monitor whose device name matches (ASCII case ignored); nothing when none does.
std::optional<Thumbnail> monitor_thumbnail(std::string_view device_name);

}  // namespace brelk::capture
