#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "base/error/error.h"

namespace brelk::capture {

// Borrowed 32-bit pixels in the byte order blue, green, red, fourth byte; rows top to bottom.
struct BgraView {
  std::span<const std::uint8_t> data;
  std::uint32_t stride = 0;  // bytes per row, at least 4 × width
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Borrowed 32-bit pixels the holder may change (to draw over them).
struct BgraPixels {
  std::span<std::uint8_t> data;
  std::uint32_t stride = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  operator BgraView() const { return {data, stride, width, height}; }
};

// Borrowed I420 planes: Y at full size, U and V at half width and height (rounded up).
struct I420View {
  std::span<const std::uint8_t> y;
  std::span<const std::uint8_t> u;
  std::span<const std::uint8_t> v;
  std::uint32_t stride_y = 0;
  std::uint32_t stride_u = 0;
  std::uint32_t stride_v = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Owned, tightly packed I420 planes.
struct I420Buffer {
  std::vector<std::uint8_t> y, u, v;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  void resize(std::uint32_t new_width, std::uint32_t new_height);
  std::uint32_t chroma_width() const { return (width + 1) / 2; }
  std::uint32_t chroma_height() const { return (height + 1) / 2; }
  I420View view() const;
};

// The part of a captured frame to keep, in its pixels.
struct CropRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const CropRect&) const = default;
};

// What a frame consumer receives; the views are valid only during the call.
struct BgraFrame {
  BgraView pixels;
};
struct I420Frame {
  I420View planes;  // even width and height
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
};
using CaptureFrame = std::variant<BgraFrame, I420Frame>;

// Whether the buffer really holds what its sizes and strides claim; every conversion asks first, since
// the conversion routines read whatever memory the sizes point at.
Result<void> check_bgra(const BgraView& frame);
Result<void> check_i420(const I420View& frame);

}  // namespace brelk::capture
