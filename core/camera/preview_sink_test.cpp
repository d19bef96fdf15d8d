/*
 * Checks the preview's pacing and scaling with a clock moved by hand and real JPEG encoding. Time
 * stands still between the advances, so the results do not depend on how long encoding takes.
 */
#include "core/camera/preview_sink.h"

#include <gtest/gtest.h>

#include "core/camera/test_camera_time.h"

namespace brelk::camera {
namespace {

using namespace std::chrono_literals;

capture::I420Buffer picture(std::uint32_t width, std::uint32_t height) {
  capture::I420Buffer out;
  out.resize(width, height);
  std::fill(out.y.begin(), out.y.end(), 120);
  std::fill(out.u.begin(), out.u.end(), 128);
  std::fill(out.v.begin(), out.v.end(), 128);
  return out;
}

// The consumer captures `this`, so a Jpegs object must stay in place and outlive the sink that
// calls it.
struct Jpegs {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  JpegConsumer consumer() {
    return [this](std::vector<std::uint8_t> jpeg, std::uint32_t width, std::uint32_t height) {
      EXPECT_GE(jpeg.size(), 4u);
      // A JPEG stream begins with the byte 0xFF.
      EXPECT_EQ(jpeg[0], 0xff);
      sizes.emplace_back(width, height);
    };
  }
};

TEST(PreviewFrameSink, LetsOnePicturePerIntervalThrough) {
  EXPECT_EQ(preview_interval(24), 41'666us);
  EXPECT_EQ(preview_interval(0), 1s);
  EXPECT_EQ(preview_interval(1), 1s);
  testing::ManualCameraTime time;
  Jpegs jpegs;
  PreviewFrameSink sink(24, 640, jpegs.consumer(), time);
  sink.deliver(picture(1280, 720));
  // 1 µs short of the interval: the second picture is dropped, the third arrives exactly on time.
  time.advance(41'665us);
  sink.deliver(picture(1280, 720));
  time.advance(1us);
  sink.deliver(picture(1280, 720));
  ASSERT_EQ(jpegs.sizes.size(), 2u);
  // Half the width, so half the height: 720 becomes 360.
  EXPECT_EQ(jpegs.sizes[0], (std::pair<std::uint32_t, std::uint32_t>{640, 360}));
}

TEST(PreviewFrameSink, APictureThatFailsToEncodeStillUsesUpItsInterval) {
  testing::ManualCameraTime time;
  Jpegs jpegs;
  PreviewFrameSink sink(24, 640, jpegs.consumer(), time);
  capture::I420Buffer broken = picture(64, 48);
  broken.y.resize(10);  // shorter than its size says: refused before any conversion
  sink.deliver(broken);
  // 20 ms is within the 41,666 µs begun by the broken picture, so a good one is dropped too; at 42
  // ms the next passes.
  time.advance(20ms);
  sink.deliver(picture(64, 48));
  EXPECT_TRUE(jpegs.sizes.empty());
  time.advance(22ms);
  sink.deliver(picture(64, 48));
  EXPECT_EQ(jpegs.sizes.size(), 1u);
}

}  // namespace
}  // namespace brelk::camera
