#include "platform/capture/cursor.h"

#include <gtest/gtest.h>

#include "platform/capture/test_pictures.h"

namespace brelk::capture {
namespace {

std::array<int, 3> rgb_at(const testing::Picture& picture, std::uint32_t x, std::uint32_t y) {
  const BgraView view = picture.view();
  const std::uint8_t* pixel = view.data.data() + std::size_t{y} * view.stride + std::size_t{x} * 4;
  return {pixel[2], pixel[1], pixel[0]};
}

TEST(DrawCursor, BlendsPremultipliedPixelsAndLeavesOutWhatFallsOutside) {
  testing::Picture picture(8, 8, {200, 200, 200});
  // A 3×2 cursor: opaque red, half-transparent black, transparent; then a row of opaque blue.
  CursorPicture cursor{.x = 106,
                       .y = 57,
                       .width = 3,
                       .height = 2,
                       .argb = {0xffff0000, 0x80000000, 0x00000000, 0xff0000ff, 0xff0000ff, 0xff0000ff}};
  draw_cursor(picture.pixels(), 100, 50, cursor);
  EXPECT_EQ(rgb_at(picture, 6, 7), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgb_at(picture, 7, 7), (std::array<int, 3>{99, 99, 99}));
  EXPECT_EQ(rgb_at(picture, 5, 7), (std::array<int, 3>{200, 200, 200}));
  EXPECT_EQ(rgb_at(picture, 6, 6), (std::array<int, 3>{200, 200, 200}));
}

}  // namespace
}  // namespace brelk::capture
