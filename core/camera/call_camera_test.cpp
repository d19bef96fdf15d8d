/*
 * Checks the publishing options at several capture sizes, on both sides of the heights where the
 * bitrate and the extra layer change.
 */
#include "core/camera/call_camera.h"

#include <gtest/gtest.h>

namespace brelk::camera {
namespace {

TEST(CameraPublishOptions, BitrateAndSimulcastFollowTheCaptureHeight) {
  struct Case {
    std::uint32_t width, height;
    int bitrate;
    bool simulcast;
    int layer_width, layer_height;
  };
  // Heights 699 and 700 straddle the bitrate step, 400 and 401 the simulcast one. Layer widths are
  // rounded down to even: 1242 * 360 / 699 is 639, so 638, while 714 * 360 / 401 is already 640.
  for (const Case& c : {Case{1280, 720, 1'700'000, true, 640, 360}, Case{640, 480, 900'000, true, 480, 360},
                        Case{640, 360, 900'000, false, 0, 0}, Case{1244, 700, 1'700'000, true, 638, 360},
                        Case{1242, 699, 900'000, true, 638, 360}, Case{712, 400, 900'000, false, 0, 0},
                        Case{714, 401, 900'000, true, 640, 360}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto options = camera_publish_options(c.width, c.height);
    EXPECT_EQ(options.name, "camera");
    EXPECT_EQ(options.source, mediaroom::TrackSource::camera);
    EXPECT_EQ(options.codec, mediaroom::VideoCodec::h264);
    EXPECT_EQ(options.max_bitrate, c.bitrate);
    EXPECT_EQ(options.max_framerate, 30);
    EXPECT_EQ(options.simulcast, c.simulcast);
    if (c.simulcast) {
      // An assertion that ends the test on failure, since the lines below index the first layer.
      ASSERT_EQ(options.simulcast_layers.size(), 1u);
      EXPECT_EQ(options.simulcast_layers[0].width, c.layer_width);
      EXPECT_EQ(options.simulcast_layers[0].height, c.layer_height);
      EXPECT_EQ(options.simulcast_layers[0].max_bitrate, 450'000);
      EXPECT_EQ(options.simulcast_layers[0].max_framerate, 20);
    } else {
      EXPECT_TRUE(options.simulcast_layers.empty());
    }
  }
}

}  // namespace
}  // namespace brelk::camera
