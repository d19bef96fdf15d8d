/*
 * Checks the mode choice against costs worked out by hand, taking the winner out of the list step
 * by step so that the next best has to win.
 */
#include "core/camera/format_choice.h"

#include <gtest/gtest.h>

namespace brelk::camera {
namespace {

TEST(ChooseCameraFormat, WeighsRateLinesAndDecodingCost) {
  const CameraFormat mjpeg720{1280, 720, 30, PixelFormat::mjpeg};
  const CameraFormat nv12_1080{1920, 1080, 30, PixelFormat::nv12};
  const CameraFormat nv12_480{640, 480, 30, PixelFormat::nv12};
  const CameraFormat yuyv720_15{1280, 720, 15, PixelFormat::yuyv};
  EXPECT_EQ(choose_camera_format({nv12_1080, nv12_480, yuyv720_15, mjpeg720}, 720, 30), mjpeg720);  // 12
  // 360 extra lines cost 360 / 4 = 90; NV12 adds nothing.
  EXPECT_EQ(choose_camera_format({nv12_1080, nv12_480, yuyv720_15}, 720, 30), nv12_1080);           // 90
  // The slow mode costs 9 * 40 + 4 = 364, less than the 240 missing lines at 2 each.
  EXPECT_EQ(choose_camera_format({nv12_480, yuyv720_15}, 720, 30), yuyv720_15);  // 364 < 480
  EXPECT_EQ(choose_camera_format({yuyv720_15}, 720, 30), yuyv720_15);
  EXPECT_EQ(choose_camera_format({}, 720, 30), std::nullopt);
  // A tie goes to the one listed first.
  const CameraFormat rgb{1280, 720, 30, PixelFormat::rawrgb};
  const CameraFormat bgr{1280, 720, 30, PixelFormat::rawbgr};
  EXPECT_EQ(choose_camera_format({bgr, rgb}, 720, 30), bgr);
  // Small heights count as 120.
  const CameraFormat tiny{160, 120, 30, PixelFormat::gray};
  const CameraFormat small{320, 240, 30, PixelFormat::yuyv};
  // Height 0 becomes 120: the gray mode fits exactly but pays 400 for its pixels.
  EXPECT_EQ(choose_camera_format({tiny, small}, 0, 30), small);  // 400 vs 30 + 4
}

}  // namespace
}  // namespace brelk::camera
