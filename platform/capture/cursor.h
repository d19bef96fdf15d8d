#pragma once

#include <cstdint>
#include <vector>

#include "platform/capture/frame.h"

namespace brelk::capture {

// The mouse cursor's picture where it is shown now.
struct CursorPicture {
  std::int32_t x = 0;  // its top-left corner on the desktop
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> argb;  // premultiplied alpha, rows top to bottom
};

// Blends the cursor over a picture whose top-left corner lies at (origin_x, origin_y) on the desktop;
// the parts outside the picture are left out.
void draw_cursor(const BgraPixels& picture, std::int32_t origin_x, std::int32_t origin_y,
                 const CursorPicture& cursor);

}  // namespace brelk::capture
