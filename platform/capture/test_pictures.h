/*
 * Builds small solid-colour BGRA pictures for tests, which can then be painted over in rectangles.
 * The picture owns its bytes, and padding at the end of each row keeps a value of its own.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "platform/capture/frame.h"

namespace brelk::capture::testing {

struct Colour {
  int r, g, b;
};

// A BGRA picture with a stride one pixel wider than its rows, so code that ignores the stride shows.
class Picture {
 public:
  Picture(std::uint32_t width, std::uint32_t height, Colour colour)
      : width_(width),
        height_(height),
        stride_((width + 1) * 4),
        bytes_(std::size_t{stride_} * height, 0x55) {
    fill({0, 0, width, height}, colour);
  }

  // The area must lie inside the picture, as nothing is clipped; an empty area paints nothing.
  void fill(CropRect area, Colour colour) {
    for (std::uint32_t y = area.y; y < area.y + area.height; ++y) {
      for (std::uint32_t x = area.x; x < area.x + area.width; ++x) {
        std::uint8_t* pixel = &bytes_[std::size_t{y} * stride_ + std::size_t{x} * 4];
        pixel[0] = static_cast<std::uint8_t>(colour.b);
        pixel[1] = static_cast<std::uint8_t>(colour.g);
        pixel[2] = static_cast<std::uint8_t>(colour.r);
        pixel[3] = 0xff;
      }
    }
  }

  BgraView view() const { return {bytes_, stride_, width_, height_}; }
  BgraPixels pixels() { return {bytes_, stride_, width_, height_}; }

 private:
  std::uint32_t width_, height_, stride_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace brelk::capture::testing
