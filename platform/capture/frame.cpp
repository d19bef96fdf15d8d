#include "platform/capture/frame.h"

#include <string>

namespace brelk::capture {

namespace {

// Bytes a plane of `rows` rows needs when only the last row may be shorter than the stride.
std::uint64_t plane_bytes(std::uint64_t stride, std::uint64_t row_bytes, std::uint64_t rows) {
  return rows == 0 ? 0 : stride * (rows - 1) + row_bytes;
}

std::string size_text(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "×" + std::to_string(height);
}

Result<void> check_plane(const char* name, std::span<const std::uint8_t> plane, std::uint64_t stride,
                         std::uint64_t row_bytes, std::uint64_t rows) {
  if (stride < row_bytes) {
    return fail(std::string(name) + " stride " + std::to_string(stride) + " is shorter than a row of " +
                std::to_string(row_bytes) + " bytes");
  }
  if (plane.size() < plane_bytes(stride, row_bytes, rows)) {
    return fail(std::string(name) + " plane of " + std::to_string(plane.size()) + " bytes is too short");
  }
  return {};
}

}  // namespace

void I420Buffer::resize(std::uint32_t new_width, std::uint32_t new_height) {
  width = new_width;
  height = new_height;
  y.resize(std::size_t{width} * height);
  u.resize(std::size_t{chroma_width()} * chroma_height());
  v.resize(u.size());
}

I420View I420Buffer::view() const {
  return {.y = y,
          .u = u,
          .v = v,
          .stride_y = width,
          .stride_u = chroma_width(),
          .stride_v = chroma_width(),
          .width = width,
          .height = height};
}

Result<void> check_bgra(const BgraView& frame) {
  if (frame.width == 0 || frame.height == 0) {
    return fail("empty frame " + size_text(frame.width, frame.height));
  }
  return check_plane("BGRA", frame.data, frame.stride, std::uint64_t{frame.width} * 4, frame.height);
}

Result<void> check_i420(const I420View& frame) {
  if (frame.width == 0 || frame.height == 0) {
    return fail("empty frame " + size_text(frame.width, frame.height));
  }
  const std::uint32_t chroma_width = (frame.width + 1) / 2;
  const std::uint32_t chroma_height = (frame.height + 1) / 2;
  if (auto y = check_plane("Y", frame.y, frame.stride_y, frame.width, frame.height); !y) {
    return y;
  }
  if (auto u = check_plane("U", frame.u, frame.stride_u, chroma_width, chroma_height); !u) {
    return u;
  }
  return check_plane("V", frame.v, frame.stride_v, chroma_width, chroma_height);
}

}  // namespace brelk::capture
