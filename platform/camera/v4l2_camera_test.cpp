/*
 * Drives the V4L2 camera code through its public interface against a scripted fake. Each test adds
 * cameras with chosen names, modes, frames or errno values to the fake, then lists or opens them
 * and checks the results. No real device is touched, so error texts and frame order are
 * predictable. One separate test covers the mapping between pixel formats and fourccs.
 */
#include "platform/camera/v4l2_camera.h"

#include <gtest/gtest.h>

#include "platform/camera/fake_v4l2.h"

namespace brelk::camera {
namespace {

using testing::FakeCamera;
using testing::FakeFrame;
using testing::FakeV4l2;

class V4l2CameraTest : public ::testing::Test {
 protected:
  // Shared with the access object, so a test can add cameras after access_ exists and inspect the
  // recorded calls later. It has to be declared before access_, whose initialiser uses it.
  std::shared_ptr<FakeV4l2> calls_ = std::make_shared<FakeV4l2>();
  std::unique_ptr<CameraAccess> access_ = v4l2_camera_access(calls_);
};

// The nodes are added out of order to show that the result follows the node number. Of the five,
// node 1 is dropped because it does not capture and node 3 because ENODEV means there is no device
// to choose.
TEST_F(V4l2CameraTest, ListsCaptureNodesByNumberWithTheirNames) {
  calls_->add(2, {.name = "USB Cam"});
  calls_->add(0, {.name = "Integrated Camera"});
  calls_->add(1, {.name = "Integrated Camera", .captures = false});  // its metadata node
  calls_->add(3, {.name = "Gone", .open_error = ENODEV});
  calls_->add(4, {.name = "Locked", .open_error = EACCES});
  auto devices = access_->list_devices();
  ASSERT_TRUE(devices.has_value());
  ASSERT_EQ(devices->size(), 3u);
  EXPECT_EQ(std::get<std::uint32_t>((*devices)[0].id), 0u);
  EXPECT_EQ((*devices)[0].name, "Integrated Camera");
  EXPECT_EQ(std::get<std::uint32_t>((*devices)[1].id), 2u);
  EXPECT_EQ((*devices)[1].name, "USB Cam");
  // Its name cannot be read without access: listed by its node.
  EXPECT_EQ(std::get<std::uint32_t>((*devices)[2].id), 4u);
  EXPECT_EQ((*devices)[2].name, "/dev/video4");
  EXPECT_EQ(calls_->open_count(), 0u);  // every probe closed
}

TEST_F(V4l2CameraTest, OpenErrorsCarryTheSystemsTextAndNumber) {
  struct Case {
    int error;
    const char* text;
  };
  for (const Case& c :
       {Case{EBUSY, "Device or resource busy (os error 16)"}, Case{EACCES, "Permission denied (os error 13)"},
        Case{ENODEV, "No such device (os error 19)"}}) {
    // Node 0 is set up anew on each pass, so that each open meets its own error.
    calls_->add(0, {.open_error = c.error});
    auto opened = access_->open(std::uint32_t{0});
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().chain_text(), std::string("open /dev/video0: ") + c.text);
  }
  // Node 7 was never added, so this covers a path that does not exist, which the system reports as
  // error 2.
  auto gone = access_->open(std::uint32_t{7});
  ASSERT_FALSE(gone.has_value());
  EXPECT_NE(gone.error().chain_text().find("os error 2"), std::string::npos);
}

TEST_F(V4l2CameraTest, ListsModesAndTakesTheOneAskedFor) {
  // Two rates at one size check that the inner interval loop yields a mode for each rate, not just
  // for each size.
  calls_->add(0, {.modes = {{1280, 720, 30, PixelFormat::mjpeg},
                            {1280, 720, 15, PixelFormat::mjpeg},
                            {640, 480, 30, PixelFormat::yuyv},
                            {320, 240, 30, PixelFormat::gray}}});
  auto device = access_->open(std::uint32_t{0});
  ASSERT_TRUE(device.has_value());
  auto modes = (*device)->formats();
  ASSERT_TRUE(modes.has_value());
  EXPECT_EQ(*modes, (std::vector<CameraFormat>{{1280, 720, 30, PixelFormat::mjpeg},
                                               {1280, 720, 15, PixelFormat::mjpeg},
                                               {640, 480, 30, PixelFormat::yuyv},
                                               {320, 240, 30, PixelFormat::gray}}));
  ASSERT_TRUE((*device)->set_format({1280, 720, 15, PixelFormat::mjpeg}).has_value());
  auto active = (*device)->active_format();
  ASSERT_TRUE(active.has_value());
  EXPECT_EQ(*active, (CameraFormat{1280, 720, 15, PixelFormat::mjpeg}));
  // No mode has this size. The fake answers with its YUYV mode instead of failing, so the refusal
  // must come from set_format comparing the reply with the request.
  auto refused = (*device)->set_format({1920, 1080, 30, PixelFormat::yuyv});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().chain_text(), "the camera keeps 640×480");
}

TEST_F(V4l2CameraTest, StreamsFramesAndReportsReadFailures) {
  // The error sits between two good frames to show that a failed read does not end the stream: the
  // third read still delivers.
  calls_->add(0,
              {.frames = {FakeFrame{.bytes = {1, 2, 3}}, FakeFrame{.error = EIO}, FakeFrame{.bytes = {4}}}});
  auto device = access_->open(std::uint32_t{0});
  ASSERT_TRUE(device.has_value());
  ASSERT_TRUE((*device)->start_stream().has_value());
  std::atomic<bool> stop{false};
  auto first = (*device)->read_frame(stop);
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_EQ(**first, (std::vector<std::uint8_t>{1, 2, 3}));
  auto failed = (*device)->read_frame(stop);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().chain_text(), "read frame: Input/output error (os error 5)");
  auto third = (*device)->read_frame(stop);
  ASSERT_TRUE(third.has_value() && third->has_value());
  EXPECT_EQ(**third, (std::vector<std::uint8_t>{4}));
  // Nothing more comes: a stop ends the wait.
  stop = true;
  // With the frames used up and the flag already set, the read returns before polling. The outer
  // result holds a value and the inner optional is empty, which tells a stop from a failure.
  auto stopped = (*device)->read_frame(stop);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_FALSE(stopped->has_value());
  (*device)->stop_stream();
  EXPECT_EQ(calls_->calls().back(), "STREAMOFF");
}

TEST_F(V4l2CameraTest, StreamStartFailureIsTheSystemsError) {
  // The failure comes after the buffers are mapped, so the expected text also shows that cleaning
  // them up did not replace the original errno.
  calls_->add(0, {.stream_error = EBUSY});
  auto device = access_->open(std::uint32_t{0});
  ASSERT_TRUE(device.has_value());
  auto started = (*device)->start_stream();
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().chain_text(), "start stream: Device or resource busy (os error 16)");
}

TEST(PixelFormats, MapOneToOneToTheirFourccs) {
  // Lists all six formats by hand instead of using the production table, so one missing from that
  // table fails here.
  for (PixelFormat format : {PixelFormat::mjpeg, PixelFormat::yuyv, PixelFormat::nv12, PixelFormat::gray,
                             PixelFormat::rawrgb, PixelFormat::rawbgr}) {
    EXPECT_EQ(pixel_format_of(fourcc_of(format)), format);
  }
  EXPECT_EQ(pixel_format_of(0x34325248), std::nullopt);  // "HR24"
}

}  // namespace
}  // namespace brelk::camera
