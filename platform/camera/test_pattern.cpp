/*
 * Draws a synthetic camera picture computed purely from its size and frame number, so equal
 * arguments give equal pictures. Layers are painted in order, with later ones overwriting earlier
 * ones: background, square, then bar.
 */
#include "platform/camera/test_pattern.h"

#include <algorithm>
#include <cmath>

namespace brelk::camera {

namespace {

// A centre coordinate as a pixel index: truncated, and 0 when it would be negative.
std::int64_t pixel_of(double coordinate) {
  return coordinate <= 0 ? 0 : static_cast<std::int64_t>(coordinate);
}

}  // namespace

capture::I420Buffer make_test_frame(std::uint32_t width, std::uint32_t height, std::uint64_t frame) {
  capture::I420Buffer picture;
  picture.resize(width, height);
  const std::uint32_t chroma_width = picture.chroma_width();
  const std::uint32_t chroma_height = picture.chroma_height();
  for (std::uint32_t y = 0; y < height; ++y) {
    // Runs from 40 to at most 129, which keeps the background darker than the square (190) and the
    // bar (235).
    const auto luma = static_cast<std::uint8_t>(40 + 90 * std::uint64_t{y} / height);
    std::fill_n(picture.y.begin() + std::size_t{y} * width, width, luma);
  }
  std::fill(picture.u.begin(), picture.u.end(), 150);
  for (std::uint32_t j = 0; j < chroma_height; ++j) {
    // The max keeps the divisor above zero for heights under 2.
    const auto tint = static_cast<std::uint8_t>(100 + 40 * std::uint64_t{j} / std::max(height / 2, 1U));
    std::fill_n(picture.v.begin() + std::size_t{j} * chroma_width, chroma_width, tint);
  }

  // Signed arithmetic throughout: near the left or top edge the corner would lie before the picture.
  const std::int64_t w = width, h = height;
  const std::int64_t side = h / 3;
  const std::int64_t half = h / 6;
  const double t = static_cast<double>(frame) / 30.0;
  // At width 1280 the centre swings between 320 and 960, starting at 960 because cos(0) is 1.
  const std::int64_t cx =
      pixel_of(0.5 * static_cast<double>(w) + 0.25 * static_cast<double>(w) * std::cos(t));
  const std::int64_t cy =
      pixel_of(0.5 * static_cast<double>(h) + static_cast<double>(h / 5) * std::sin(1.3 * t));
  // The inner max matters when the square is wider than the picture: at 2 × 100 the side is 33,
  // and std::clamp needs an upper bound no lower than 0.
  const std::int64_t x0 = std::clamp<std::int64_t>(cx - half, 0, std::max<std::int64_t>(w - side, 0));
  const std::int64_t y0 = std::clamp<std::int64_t>(cy - half, 0, std::max<std::int64_t>(h - side, 0));
  for (std::int64_t y = y0; y < std::min(y0 + side, h); ++y) {
    std::fill_n(picture.y.begin() + y * w + x0, std::min(side, w - x0), 190);
  }
  // Chroma planes have half the resolution, so the square's corners are halved.
  for (std::int64_t j = y0 / 2; j < (y0 + side) / 2 && j < chroma_height; ++j) {
    for (std::int64_t k = x0 / 2; k < (x0 + side) / 2 && k < chroma_width; ++k) {
      picture.u[j * chroma_width + k] = 90;
      picture.v[j * chroma_width + k] = 175;
    }
  }

  const std::int64_t bar_height = h / 24;
  // At width 1280, frame 0 gives 1280 / 60 = 21 columns and frame 59 the full 1280. Heights under
  // 24 get no bar, as bar_height is 0.
  const std::int64_t bar_width = static_cast<std::int64_t>((frame % 60) + 1) * w / 60;
  for (std::int64_t y = h - bar_height; y < h; ++y) {
    std::fill_n(picture.y.begin() + y * w, bar_width, 235);
  }
  return picture;
}

}  // namespace brelk::camera
