/*
 * Drives the frame sink with a clock moved by hand, so that pacing can be checked to the
 * microsecond. The consumer records only sizes; the counters and the start message are read from
 * the objects shared with the sink.
 */
#include "core/camera/frame_sink.h"

#include <gtest/gtest.h>

#include "core/camera/test_camera_time.h"

namespace brelk::camera {
namespace {

using namespace std::chrono_literals;

capture::I420Buffer picture(std::uint32_t width, std::uint32_t height, std::uint8_t luma = 100) {
  capture::I420Buffer out;
  out.resize(width, height);
  std::fill(out.y.begin(), out.y.end(), luma);
  std::fill(out.u.begin(), out.u.end(), 128);
  std::fill(out.v.begin(), out.v.end(), 128);
  return out;
}

// `sink` has to stay the last member: its initializer copies `start` and `stats`, which must be
// constructed by then. The consumer captures `this`, so a copied fixture would still record into
// the first one.
struct SinkFixture {
  explicit SinkFixture(std::uint32_t fps, std::uint32_t limit = 0)
      : sink{.start = start,
             .min_interval = minimum_frame_interval(fps),
             .consumer =
                 [this](const capture::I420Buffer& p) {
                   sizes.push_back({p.width, p.height});
                 },
             .stats = stats,
             .height_limit = limit,
             .time = &time} {}
  testing::ManualCameraTime time;
  std::shared_ptr<StartChannel> start = std::make_shared<StartChannel>();
  std::shared_ptr<CameraStats> stats = std::make_shared<CameraStats>();
  std::vector<Resolution> sizes;
  CameraFrameSink sink;
};

TEST(CameraFrameSink, DropsPicturesSoonerThanNinetyFivePercentOfTheFramePeriod) {
  EXPECT_EQ(minimum_frame_interval(30), 31'666us);
  EXPECT_EQ(minimum_frame_interval(0), 950ms);
  EXPECT_EQ(minimum_frame_interval(1), 950ms);
  SinkFixture f(30);
  push_camera_frame_paced(f.sink, picture(64, 48));
  // One microsecond short of the interval, so the second picture is dropped. A drop does not
  // restart the interval, and 1 µs more lets the third through.
  f.time.advance(31'665us);
  push_camera_frame_paced(f.sink, picture(64, 48));
  f.time.advance(1us);
  push_camera_frame_paced(f.sink, picture(64, 48));
  EXPECT_EQ(f.sizes.size(), 2u);
  EXPECT_EQ(f.stats->frames.load(), 2u);
  // The first picture's size answered the start.
  auto message = f.start->wait_until(f.time, f.time.now());
  // The wait's deadline was already reached, so a message can be here only if the push had sent
  // it.
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(std::get<Resolution>(*message), (Resolution{64, 48}));
}

TEST(CameraFrameSink, ScalesDownToTheHeightLimitWithEvenSides) {
  EXPECT_EQ(paced_size(1920, 1080, 720), (Resolution{1280, 720}));
  EXPECT_EQ(paced_size(1000, 1000, 999), (Resolution{998, 998}));
  EXPECT_EQ(paced_size(1920, 1080, 0), (Resolution{1920, 1080}));
  EXPECT_EQ(paced_size(640, 480, 720), (Resolution{640, 480}));
  // The width is 4000 * 1 / 100 = 40; a height of 1 is raised to 2.
  EXPECT_EQ(paced_size(4000, 100, 1), (Resolution{40, 2}));
  SinkFixture f(30, 720);
  push_camera_frame_paced(f.sink, picture(1920, 1080, 200));
  ASSERT_EQ(f.sizes.size(), 1u);
  EXPECT_EQ(f.sizes[0], (Resolution{1280, 720}));
  EXPECT_EQ(f.stats->width.load(), 1280u);
  // Scaling keeps a flat luma of 200, stored × 10.
  EXPECT_EQ(f.stats->brightness.load(), 2000u);
}

}  // namespace
}  // namespace brelk::camera
