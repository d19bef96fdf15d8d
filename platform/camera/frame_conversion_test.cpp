/*
 * Checks the conversions from outside, mostly through decode_camera_frame, with frames built in
 * memory instead of a camera. Helpers produce solid-colour frames, and table-driven cases compare
 * plane averages, picture sizes and refusals. One test calls yuyv_to_i420 directly to pin down
 * exact bytes, which the averages with their tolerance would not catch.
 */
#include "platform/camera/frame_conversion.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <memory>
#include <numeric>
#include <vector>

namespace brelk::camera {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The 0.0 start value makes the sum run in double; an empty plane gives 0 instead of a division by
// zero.
double mean(const std::vector<std::uint8_t>& plane) {
  return plane.empty() ? 0
                       : std::accumulate(plane.begin(), plane.end(), 0.0) / static_cast<double>(plane.size());
}

// One colour as each format writes it, `width` × `height`.
Bytes solid(PixelFormat format, std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
            std::uint8_t b) {
  const std::size_t pixels = std::size_t{width} * height;
  Bytes out;
  switch (format) {
    case PixelFormat::rawrgb:
      for (std::size_t i = 0; i < pixels; ++i)
        out.insert(out.end(), {r, g, b});
      break;
    case PixelFormat::rawbgr:
      for (std::size_t i = 0; i < pixels; ++i)
        out.insert(out.end(), {b, g, r});
      break;
    // Other formats yield no bytes here; their cases build the input by hand.
    default:
      break;
  }
  return out;
}

Bytes jpeg_of(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
  Bytes rgb;
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
    rgb.insert(rgb.end(), {r, g, b});
  // Starting from null lets TurboJPEG allocate the output, so it is copied into a vector and then
  // released with tjFree.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A pitch of 0 means tightly packed rows, here width × 3 bytes.
  EXPECT_EQ(tjCompress2(encoder.get(), rgb.data(), static_cast<int>(width), 0, static_cast<int>(height),
                        TJPF_RGB, &out, &size, TJSAMP_420, 95, 0),
            0);
  Bytes jpeg(out, out + size);
  tjFree(out);
  return jpeg;
}

// Every format of a pure colour lands on BT.601 limited range: red is Y 82, U 90, V 240.
TEST(DecodeCameraFrame, EveryFormatGivesTheColoursOfBt601LimitedRange) {
  struct Case {
    const char* name;
    PixelFormat format;
    Bytes bytes;
    std::uint32_t width, height;
    double y, u, v;
  };
  // Eight groups of Y, U, Y, V cover two pixels each: 32 bytes for 4 × 4.
  Bytes yuyv;
  for (int i = 0; i < 4 * 4 / 2; ++i)
    yuyv.insert(yuyv.end(), {81, 90, 81, 240});
  // Sixteen luma bytes, then four U, V pairs, one for each 2 × 2 block: 24 bytes.
  Bytes nv12(4 * 4, 145);
  for (int i = 0; i < 4; ++i)
    nv12.insert(nv12.end(), {54, 34});
  const Case cases[] = {
      {"rgb red", PixelFormat::rawrgb, solid(PixelFormat::rawrgb, 4, 4, 255, 0, 0), 4, 4, 82, 90, 240},
      {"bgr red", PixelFormat::rawbgr, solid(PixelFormat::rawbgr, 4, 4, 255, 0, 0), 4, 4, 82, 90, 240},
      {"rgb blue", PixelFormat::rawrgb, solid(PixelFormat::rawrgb, 4, 4, 0, 0, 255), 4, 4, 41, 240, 110},
      {"yuyv", PixelFormat::yuyv, yuyv, 4, 4, 81, 90, 240},
      {"nv12 green", PixelFormat::nv12, nv12, 4, 4, 145, 54, 34},
      {"gray", PixelFormat::gray, Bytes(4 * 4, 77), 4, 4, 77, 128, 128},
      {"mjpeg red", PixelFormat::mjpeg, jpeg_of(16, 16, 255, 0, 0), 16, 16, 82, 90, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = decode_camera_frame(c.bytes, c.format, c.width, c.height);
    // Stops the whole test on an empty result, because the lines below dereference it.
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    // A margin of 3 absorbs integer rounding and JPEG loss, yet would still expose swapped red and
    // blue, where U and V lie far apart.
    EXPECT_NEAR(mean(picture->y), c.y, 3);
    EXPECT_NEAR(mean(picture->u), c.u, 3);
    EXPECT_NEAR(mean(picture->v), c.v, 3);
  }
}

TEST(DecodeCameraFrame, RefusesFramesTooSmallOrTooShort) {
  struct Case {
    const char* name;
    PixelFormat format;
    std::size_t bytes;
    std::uint32_t width, height;
  };
  // The short cases sit one byte under the minimum, such as 23 for a 4 × 4 NV12 frame. The
  // one-column and one-row cases have bytes to spare (1000 against 150 and 100), so only the size
  // check can refuse them.
  const Case cases[] = {
      {"yuyv one byte short", PixelFormat::yuyv, 640 * 480 * 2 - 1, 640, 480},
      {"nv12 one column", PixelFormat::nv12, 1000, 1, 100},
      {"nv12 short", PixelFormat::nv12, 4 * 4 * 3 / 2 - 1, 4, 4},
      {"gray one row", PixelFormat::gray, 1000, 100, 1},
      {"gray short", PixelFormat::gray, 15, 4, 4},
      {"rgb short", PixelFormat::rawrgb, 4 * 4 * 3 - 1, 4, 4},
      {"bgr short", PixelFormat::rawbgr, 4 * 4 * 3 - 1, 4, 4},
      {"mjpeg garbage", PixelFormat::mjpeg, 100, 4, 4},
      {"mjpeg empty", PixelFormat::mjpeg, 0, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A run of 9s has no JPEG start marker, so the garbage case fails while the header is read.
    EXPECT_FALSE(decode_camera_frame(Bytes(c.bytes, 9), c.format, c.width, c.height).has_value());
  }
}

TEST(DecodeCameraFrame, OddSidesDropTheLastColumnAndRow) {
  const Bytes yuyv(641 * 481 * 2, 100);
  for (PixelFormat format : {PixelFormat::yuyv, PixelFormat::nv12, PixelFormat::gray, PixelFormat::rawrgb}) {
    SCOPED_TRACE(std::string(pixel_format_name(format)));
    // Three bytes per pixel is what rawrgb needs; the other formats accept the surplus because
    // lengths are checked only against a minimum.
    auto picture = decode_camera_frame(Bytes(641 * 481 * 3, 100), format, 641, 481);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 640u);
    EXPECT_EQ(picture->height, 480u);
  }
}

TEST(DecodeCameraFrame, MjpegKeepsTheSizeOfItsPicture) {
  // The 640 × 480 mode differs from the encoded 128 × 72 on purpose, to show which of the two is
  // used.
  auto picture = decode_camera_frame(jpeg_of(128, 72, 10, 200, 30), PixelFormat::mjpeg, 640, 480);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 128u);
  EXPECT_EQ(picture->height, 72u);
}

TEST(YuyvToI420, AveragesTheChromaOfTwoRowsRoundingHalvesUp) {
  // Row 0: U 10, V 20; row 1: U 11, V 40 → U (10 + 11 + 1) / 2 = 11, V 30.
  const Bytes yuyv = {1, 10, 2, 20, 3, 11, 4, 40};
  auto picture = yuyv_to_i420(yuyv, 2, 2);
  ASSERT_TRUE(picture.has_value());
  // Luma is taken from bytes 0, 2, 4 and 6 unchanged.
  EXPECT_EQ(picture->y, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(picture->u, (std::vector<std::uint8_t>{11}));
  EXPECT_EQ(picture->v, (std::vector<std::uint8_t>{30}));
}

}  // namespace
}  // namespace brelk::camera
