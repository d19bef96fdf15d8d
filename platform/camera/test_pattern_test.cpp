#include "platform/camera/test_pattern.h"

#include <gtest/gtest.h>

namespace brelk::camera {
namespace {

std::uint8_t luma(const capture::I420Buffer& picture, std::uint32_t x, std::uint32_t y) {
  return picture.y[std::size_t{y} * picture.width + x];
}

// Columns of the bar (luma 235) on the last row.
std::uint32_t bar_width(const capture::I420Buffer& picture) {
  std::uint32_t width = 0;
  while (width < picture.width && luma(picture, width, picture.height - 1) == 235) {
    ++width;
  }
  return width;
}

TEST(TestPattern, DrawsGradientSquareAndBar) {
  const auto frame = make_test_frame(1280, 720, 0);
  EXPECT_EQ(luma(frame, 0, 0), 40);
  EXPECT_EQ(luma(frame, 0, 360), 85);  // 40 + 90 × 360 / 720
  EXPECT_EQ(frame.u[0], 150);
  EXPECT_EQ(frame.v[0], 100);
  EXPECT_EQ(frame.v[std::size_t{180} * 640], 120);  // chroma row 180 of 360
  // Frame 0: the centre at (0.75 W, 0.5 H), side H / 3.
  EXPECT_EQ(luma(frame, 960, 360), 190);
  EXPECT_EQ(luma(frame, 960 - 120, 360 - 120), 190);
  EXPECT_NE(luma(frame, 960 - 121, 360), 190);
  EXPECT_EQ(frame.u[std::size_t{180} * 640 + 480], 90);
  EXPECT_EQ(frame.v[std::size_t{180} * 640 + 480], 175);
  EXPECT_EQ(bar_width(frame), 1280u / 60);
}

TEST(TestPattern, BarCountsSixtyFrames) {
  EXPECT_EQ(bar_width(make_test_frame(1280, 720, 59)), 1280u);
  EXPECT_EQ(bar_width(make_test_frame(1280, 720, 60)), 1280u / 60);
}

// Near the edges the square stays inside; half a swing later it lies left of the middle.
TEST(TestPattern, SquareStaysInsideThePictureOnEverySize) {
  for (auto [width, height] : {std::pair{1280u, 720u}, std::pair{176u, 100u}, std::pair{2u, 100u},
                               std::pair{100u, 2u}, std::pair{2u, 2u}}) {
    for (std::uint64_t n : {0ULL, 94ULL, 150ULL, 1000000ULL}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " frame " + std::to_string(n));
      const auto frame = make_test_frame(width, height, n);
      EXPECT_EQ(frame.y.size(), std::size_t{width} * height);
    }
  }
  // Narrower than the square: its corner would lie left of the picture, and is held at column 0.
  const auto narrow = make_test_frame(2, 100, 0);
  EXPECT_EQ(luma(narrow, 0, 40), 190);
  EXPECT_EQ(luma(narrow, 1, 40), 190);
  const auto later = make_test_frame(1280, 720, 94);  // t ≈ π: centre x ≈ 320
  EXPECT_EQ(luma(later, 320, 250), 190);
  EXPECT_NE(luma(later, 960, 250), 190);
}

}  // namespace
}  // namespace brelk::camera
