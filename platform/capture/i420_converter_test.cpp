#include "platform/capture/i420_converter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/capture/test_pictures.h"

namespace brelk::capture {
namespace {

// libyuv's vector code rounds chroma with a little less precision than the formulas.
constexpr double kTolerance = 1.5;

struct Rgb {
  int r, g, b;
};

// The limited-range BT.601 values before rounding.
double luma(Rgb c) {
  return (66.0 * c.r + 129.0 * c.g + 25.0 * c.b + 128) / 256 + 16;
}
double blue_difference(Rgb c) {
  return (-38.0 * c.r - 74.0 * c.g + 112.0 * c.b + 128) / 256 + 128;
}
double red_difference(Rgb c) {
  return (112.0 * c.r - 94.0 * c.g - 18.0 * c.b + 128) / 256 + 128;
}

TEST(I420Converter, SolidColoursFollowTheFormulas) {
  for (Rgb colour : {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255},
                     Rgb{128, 64, 200}}) {
    testing::Picture picture(8, 6, {colour.r, colour.g, colour.b});
    I420Converter converter;
    auto frame = converter.convert(picture.view(), std::nullopt, 0);
    ASSERT_TRUE(frame) << frame.error().chain_text();
    const I420View& planes = frame->planes;
    for (std::size_t i = 0; i < planes.y.size(); ++i) {
      EXPECT_NEAR(planes.y[i], luma(colour), kTolerance);
    }
    for (std::size_t i = 0; i < planes.u.size(); ++i) {
      EXPECT_NEAR(planes.u[i], blue_difference(colour), kTolerance);
      EXPECT_NEAR(planes.v[i], red_difference(colour), kTolerance);
    }
  }
}

TEST(I420Converter, ChromaBelongsToItsOwnTwoByTwoBlock) {
  testing::Picture picture(4, 2, {255, 0, 0});
  picture.fill({2, 0, 2, 2}, {0, 0, 255});
  I420Converter converter;
  auto frame = converter.convert(picture.view(), std::nullopt, 0);
  ASSERT_TRUE(frame);
  EXPECT_NEAR(frame->planes.v[0], red_difference({255, 0, 0}), kTolerance);
  EXPECT_NEAR(frame->planes.u[1], blue_difference({0, 0, 255}), kTolerance);
}

TEST(PlanConversion, CropLimitAndEvenSides) {
  struct Case {
    std::uint32_t width, height;
    std::optional<CropRect> crop;
    std::uint32_t max_height;
    std::uint32_t out_width, out_height;
    CropRect area;
  };
  const Case cases[] = {
      {1920, 1080, std::nullopt, 720, 1280, 720, {0, 0, 1920, 1080}},
      {1366, 768, std::nullopt, 720, 1280, 720, {0, 0, 1366, 768}},
      {1001, 601, std::nullopt, 0, 1000, 600, {0, 0, 1001, 601}},
      {1920, 1080, std::nullopt, 1070, 1902, 1070, {0, 0, 1920, 1080}},
      {1920, 1080, CropRect{100, 50, 800, 600}, 0, 800, 600, {100, 50, 800, 600}},
      {1920, 1080, CropRect{1800, 50, 800, 600}, 0, 1920, 1080, {0, 0, 1920, 1080}},
      {1920, 1080, CropRect{10, 10, 1, 600}, 0, 1920, 1080, {0, 0, 1920, 1080}},
      {2, 2, std::nullopt, 0, 2, 2, {0, 0, 2, 2}},
      {3, 3, std::nullopt, 1, 2, 2, {0, 0, 3, 3}},
  };
  for (const Case& c : cases) {
    auto plan = plan_conversion(c.width, c.height, c.crop, c.max_height);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->output_width, c.out_width) << c.width << "x" << c.height;
    EXPECT_EQ(plan->output_height, c.out_height) << c.width << "x" << c.height;
    EXPECT_EQ(plan->area, c.area);
  }
  EXPECT_EQ(plan_conversion(1920, 1, std::nullopt, 0).error().message(), "кадр 1920×1");
  EXPECT_EQ(plan_conversion(1, 1, std::nullopt, 0).error().message(), "кадр 1×1");
}

TEST(I420Converter, ConvertsOnlyTheCroppedAreaAndReportsTheSourceSize) {
  testing::Picture picture(64, 48, {0, 0, 0});
  picture.fill({16, 8, 32, 24}, {255, 255, 255});
  I420Converter converter;
  auto frame = converter.convert(picture.view(), CropRect{16, 8, 32, 24}, 12);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->planes.width, 16u);
  EXPECT_EQ(frame->planes.height, 12u);
  EXPECT_EQ(frame->source_width, 32u);
  EXPECT_EQ(frame->source_height, 24u);
  for (std::uint8_t y : frame->planes.y) {
    EXPECT_NEAR(y, luma({255, 255, 255}), kTolerance);
  }
}

TEST(I420Converter, RefusesBuffersShorterThanTheirSizesClaim) {
  struct Case {
    std::uint32_t width, height, stride;
    std::size_t bytes;
  };
  for (const Case& c : {Case{4, 4, 16, 63}, Case{4, 4, 12, 64}, Case{4, 4, 32, 4 * 32 - 1 - 16},
                        Case{16384 * 4, 2, 16384 * 16, 0}}) {
    std::vector<std::uint8_t> bytes(c.bytes, 0xff);
    BgraView view{bytes, c.stride, c.width, c.height};
    I420Converter converter;
    EXPECT_FALSE(converter.convert(view, std::nullopt, 0)) << c.width << "x" << c.height << " " << c.bytes;
  }
  // The last row needs only its pixels, not a whole stride.
  std::vector<std::uint8_t> exact(32 * 3 + 16, 0);
  I420Converter converter;
  EXPECT_TRUE(converter.convert({exact, 32, 4, 4}, std::nullopt, 0));
}

}  // namespace
}  // namespace brelk::capture
