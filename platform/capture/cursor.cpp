#include "platform/capture/cursor.h"

#include <algorithm>

namespace brelk::capture {

void draw_cursor(const BgraPixels& picture, std::int32_t origin_x, std::int32_t origin_y,
                 const CursorPicture& cursor) {
  if (cursor.argb.size() < std::size_t{cursor.width} * cursor.height || !check_bgra(picture)) {
    return;
  }
  const std::int64_t left = std::int64_t{cursor.x} - origin_x;
  const std::int64_t top = std::int64_t{cursor.y} - origin_y;
  for (std::uint32_t row = 0; row < cursor.height; ++row) {
    const std::int64_t y = top + row;
    if (y < 0 || y >= picture.height) {
      continue;
    }
    for (std::uint32_t column = 0; column < cursor.width; ++column) {
      const std::int64_t x = left + column;
      if (x < 0 || x >= picture.width) {
        continue;
      }
      const std::uint32_t source = cursor.argb[std::size_t{row} * cursor.width + column];
      const std::uint32_t alpha = source >> 24;
      if (alpha == 0) {
        continue;
      }
      std::uint8_t* pixel = picture.data.data() + static_cast<std::size_t>(y) * picture.stride + x * 4;
      for (int channel = 0; channel < 3; ++channel) {
        const std::uint32_t over = (source >> (8 * channel)) & 0xff;
        pixel[channel] = static_cast<std::uint8_t>(
            std::min<std::uint32_t>(255, over + pixel[channel] * (255 - alpha) / 255));
      }
    }
  }
}

}  // namespace brelk::capture
