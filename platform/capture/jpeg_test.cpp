#include "platform/capture/jpeg.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <memory>

#include "platform/capture/test_pictures.h"

namespace brelk::capture {
namespace {

struct Decoded {
  int width = 0, height = 0, subsampling = -1;
  std::vector<std::uint8_t> rgb;
};

Decoded decode(const std::vector<std::uint8_t>& jpeg) {
  std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
  Decoded out;
  int colourspace = 0;
  EXPECT_EQ(tjDecompressHeader3(decoder.get(), jpeg.data(), jpeg.size(), &out.width, &out.height,
                                &out.subsampling, &colourspace),
            0);
  out.rgb.resize(std::size_t(out.width) * out.height * 3);
  EXPECT_EQ(tjDecompress2(decoder.get(), jpeg.data(), jpeg.size(), out.rgb.data(), out.width, 0, out.height,
                          TJPF_RGB, 0),
            0);
  return out;
}

TEST(JpegSize, FollowsTheWidthLimit) {
  struct Case {
    std::uint32_t width, height, max_width;
    PictureSize size;
  };
  for (const Case& c :
       {Case{1920, 1080, 480, {480, 270}}, Case{1366, 768, 480, {480, 268}}, Case{1280, 720, 481, {480, 270}},
        Case{3840, 2160, 1279, {1278, 718}}, Case{1080, 1920, 480, {480, 852}}, Case{4000, 4, 480, {480, 2}},
        Case{1920, 1080, 1920, {1920, 1080}}, Case{641, 481, 0, {641, 481}}, Case{481, 10, 480, {480, 8}}}) {
    EXPECT_EQ(jpeg_size(c.width, c.height, c.max_width), c.size) << c.width << "x" << c.height;
  }
}

TEST(ArgbToJpeg, KeepsRedRedAndEncodesTheEvenPart) {
  testing::Picture red(101, 51, {255, 0, 0});
  auto picture = argb_to_jpeg(red.view(), 0, 80);
  ASSERT_TRUE(picture) << picture.error().chain_text();
  EXPECT_EQ(picture->width, 100u);
  EXPECT_EQ(picture->height, 50u);
  Decoded decoded = decode(picture->jpeg);
  EXPECT_EQ(decoded.width, 100);
  EXPECT_EQ(decoded.height, 50);
  const std::size_t middle = (std::size_t(25) * 100 + 50) * 3;
  EXPECT_GT(decoded.rgb[middle], 230);
  EXPECT_LT(decoded.rgb[middle + 1], 25);
  EXPECT_LT(decoded.rgb[middle + 2], 25);
}

TEST(ArgbToJpeg, SubsamplesChromaBelowQualityNinety) {
  testing::Picture picture(64, 32, {10, 200, 90});
  struct Case {
    std::uint8_t quality;
    int subsampling;
  };
  for (const Case& c :
       {Case{70, TJSAMP_420}, Case{89, TJSAMP_420}, Case{90, TJSAMP_444}, Case{94, TJSAMP_444}}) {
    auto jpeg = argb_to_jpeg(picture.view(), 0, c.quality);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(decode(jpeg->jpeg).subsampling, c.subsampling) << int(c.quality);
  }
}

TEST(ArgbToJpeg, ScalesToTheWidthLimit) {
  testing::Picture picture(1366, 768, {0, 0, 255});
  auto jpeg = argb_to_jpeg(picture.view(), 480, 70);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->width, 480u);
  EXPECT_EQ(jpeg->height, 268u);
  Decoded decoded = decode(jpeg->jpeg);
  EXPECT_EQ(decoded.width, 480);
  EXPECT_EQ(decoded.height, 268);
  EXPECT_GT(decoded.rgb[2], 230);
}

TEST(ArgbToJpeg, RefusesShortBuffersAndPicturesBelowTwoPixels) {
  testing::Picture picture(8, 8, {1, 2, 3});
  BgraView view = picture.view();
  view.data = view.data.first(view.data.size() - 40);
  EXPECT_FALSE(argb_to_jpeg(view, 0, 70));
  EXPECT_FALSE(argb_to_jpeg(testing::Picture(1, 8, {1, 2, 3}).view(), 0, 70));
  EXPECT_FALSE(argb_to_jpeg(testing::Picture(8, 1, {1, 2, 3}).view(), 0, 70));
}

TEST(FrameToJpeg, RefusesPlanesShorterThanTheirSizes) {
  I420Buffer buffer;
  buffer.resize(16, 16);
  I420View view = buffer.view();
  view.v = view.v.first(view.v.size() - 1);
  EXPECT_FALSE(frame_to_jpeg(view, 0, 70));
  view = buffer.view();
  view.stride_y = 8;
  EXPECT_FALSE(frame_to_jpeg(view, 0, 70));
  EXPECT_TRUE(frame_to_jpeg(buffer.view(), 0, 70));
}

TEST(FrameToJpeg, EncodesOddSizesWithoutScaling) {
  I420Buffer buffer;
  buffer.resize(641, 481);
  std::ranges::fill(buffer.y, 128);
  std::ranges::fill(buffer.u, 128);
  std::ranges::fill(buffer.v, 128);
  auto jpeg = frame_to_jpeg(buffer.view(), 0, 70);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->width, 641u);
  EXPECT_EQ(decode(jpeg->jpeg).height, 481);
}

}  // namespace
}  // namespace brelk::capture
