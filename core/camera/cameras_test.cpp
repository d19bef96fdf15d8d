// The capture thread against scripted V4L2 devices and the test camera, in virtual time.
#include "core/camera/cameras.h"

#include <gtest/gtest.h>

#include <future>

#include "base/env/env.h"
#include "core/camera/test_camera_time.h"
#include "platform/camera/fake_v4l2.h"

namespace brelk::camera {
namespace {

using namespace std::chrono_literals;
using testing::FakeCamera;
using testing::FakeFrame;
using testing::FakeV4l2;
using testing::ManualCameraTime;

// A grey picture: four bytes hold two pixels as luma, chroma, luma, chroma, so there are width *
// height / 2 groups, 153600 of them or 614400 bytes for 640x480. Chroma 128 is neutral.
FakeFrame yuyv_frame(std::uint32_t width, std::uint32_t height, std::uint8_t luma) {
  FakeFrame frame;
  for (std::size_t i = 0; i < std::size_t{width} * height / 2; ++i) {
    frame.bytes.insert(frame.bytes.end(), {luma, 128, luma, 128});
  }
  return frame;
}

// Pictures a consumer received, with their size.
struct Received {
  explicit Received(CameraTime& clock) : time(clock) {}
  CameraTime& time;
  std::mutex mutex;
  std::vector<Resolution> sizes;
  std::vector<CameraTime::TimePoint> times;
  // Called on the capture thread while the test reads, hence the mutex. It keeps a pointer to this
  // object, which must outlive the capture.
  CameraConsumer consumer() {
    return [this](const capture::I420Buffer& picture) {
      std::lock_guard lock(mutex);
      sizes.push_back({picture.width, picture.height});
      times.push_back(time.now());
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return sizes.size();
  }
};

class CamerasTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeV4l2> calls_ = std::make_shared<FakeV4l2>();
  std::unique_ptr<CameraAccess> access_ = v4l2_camera_access(calls_);
  ManualCameraTime time_;
  // Holds references to access_ and time_, so it has to be declared after them.
  Cameras cameras_{*access_, time_};
  Received received_{time_};
};

TEST_F(CamerasTest, TheTestCameraNeedsNoVariableAndPacesLikeADevice) {
  auto handle = cameras_.start({.device = "test", .height = 720, .fps = 30}, received_.consumer());
  ASSERT_TRUE(handle.has_value()) << handle.error().chain_text();
  EXPECT_EQ(handle->id, "test");
  EXPECT_EQ(handle->name, "Test camera");
  EXPECT_EQ(handle->resolution, (Resolution{1280, 720}));
  // start returns at the first picture, so the rest have to be waited for.
  while (received_.count() < 5) {
    std::this_thread::yield();
  }
  cameras_.close(*handle);
  // close has joined the thread, and running is cleared before the thread ends, so this cannot
  // race.
  EXPECT_FALSE(handle->running->load());
  EXPECT_GE(handle->stats->frames.load(), 5u);
  EXPECT_EQ(handle->stats->width.load(), 1280u);
  EXPECT_GT(handle->stats->brightness.load(), 400u);  // the gradient's mean luma is about 85
}

TEST_F(CamerasTest, TheTestCameraFollowsTheAskedHeight) {
  auto handle = cameras_.start({.device = "test", .height = 100, .fps = 0}, received_.consumer());
  ASSERT_TRUE(handle.has_value());
  EXPECT_EQ(handle->resolution, (Resolution{176, 100}));
  while (received_.count() < 3) {
    std::this_thread::yield();
  }
  cameras_.close(*handle);
  // One picture a second at a rate of 0.
  std::lock_guard lock(received_.mutex);
  // Exact equality works because the times come from the manual clock, not the machine's.
  EXPECT_EQ(received_.times[1] - received_.times[0], 1s);
  EXPECT_EQ(received_.times[2] - received_.times[1], 1s);
}

TEST_F(CamerasTest, ChoosesByNameThenIdThenTheDefault) {
  // The name of device 0 is the id of device 1, so asking for "1" shows that names go first.
  calls_->add(0, {.name = "1", .frames = {yuyv_frame(640, 480, 50)}, .repeat_last = true});
  calls_->add(1, {.name = "Webcam", .frames = {yuyv_frame(640, 480, 50)}, .repeat_last = true});
  struct Case {
    std::optional<std::string> device;
    std::string id;
  };
  // "0" is no camera's name and is found as an id. An unknown, missing or empty device falls to
  // the default, the first ordinary camera.
  for (const Case& c : {Case{"1", "0"}, Case{"Webcam", "1"}, Case{"0", "0"}, Case{"unknown", "0"},
                        Case{std::nullopt, "0"}, Case{"", "0"}}) {
    auto handle = cameras_.start({.device = c.device}, received_.consumer());
    ASSERT_TRUE(handle.has_value()) << c.device.value_or("none") << ": " << handle.error().chain_text();
    EXPECT_EQ(handle->id, c.id) << c.device.value_or("none");
    cameras_.close(*handle);
  }
}

TEST_F(CamerasTest, NoCameraAtAll) {
  // No device was added, so the list is empty and there is no default to fall back on.
  auto handle = cameras_.start({}, received_.consumer());
  ASSERT_FALSE(handle.has_value());
  EXPECT_EQ(handle.error().chain_text(), "Камера не найдена — проверьте, что она подключена");
}

TEST_F(CamerasTest, OpenErrorsBecomeTheUsersSentences) {
  struct Case {
    FakeCamera camera;
    std::string sentence;
  };
  const Case cases[] = {
      {{.open_error = EACCES}, "Windows не даёт доступ к камере"},
      {{.open_errors = {0, ENODEV}}, "Камера отключена или не найдена"},  // gone after it was listed
      {{.stream_error = EBUSY}, "Камера занята другой программой"},
      {{.stream_error = EIO}, "Не удалось открыть камеру: start stream: Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    calls_->add(0, c.camera);
    auto handle = cameras_.start({.device = "0"}, received_.consumer());
    ASSERT_FALSE(handle.has_value());
    // The cases give the start of the sentence, enough to tell the groups apart.
    EXPECT_TRUE(handle.error().chain_text().starts_with(c.sentence)) << handle.error().chain_text();
  }
}

TEST_F(CamerasTest, AsksForTheBestModeAndGoesOnWhenRefused) {
  calls_->add(0, {.modes = {{640, 480, 30, PixelFormat::yuyv}, {1280, 720, 30, PixelFormat::yuyv}},
                  .frames = {yuyv_frame(1280, 720, 90)},
                  .repeat_last = true});
  auto handle = cameras_.start({.device = "0", .height = 720, .fps = 30}, received_.consumer());
  ASSERT_TRUE(handle.has_value()) << handle.error().chain_text();
  EXPECT_EQ(handle->resolution, (Resolution{1280, 720}));
  cameras_.close(*handle);
  const auto log = calls_->calls();
  // The call log shows that the larger mode was really asked for, not just reported.
  EXPECT_NE(std::find(log.begin(), log.end(), "S_FMT 1280x720 YUYV"), log.end());

  calls_->add(1, {.name = "Stubborn",
                  .modes = {{640, 480, 30, PixelFormat::yuyv}, {1280, 720, 30, PixelFormat::yuyv}},
                  .set_format_error = EINVAL,
                  .frames = {yuyv_frame(640, 480, 90)},
                  .repeat_last = true});
  auto refused = cameras_.start({.device = "1"}, received_.consumer());
  ASSERT_TRUE(refused.has_value()) << refused.error().chain_text();
  // The refused format does not end the start: the camera goes on at 640x480, the size of its
  // frames. No close follows; the handle's CameraThread stops and joins when it goes out of scope.
  EXPECT_EQ(refused->resolution, (Resolution{640, 480}));
}

TEST_F(CamerasTest, SixtyFailuresInARowAreToleratedTheSixtyFirstEndsTheCamera) {
  // Three bytes instead of the 614400 of a 640x480 YUYV picture, so it cannot be decoded.
  FakeFrame short_frame{.bytes = {1, 2, 3}};
  std::deque<FakeFrame> sixty(60, short_frame);
  // Comes as the sixty-first frame, just before the limit is passed, and start succeeds on it.
  sixty.push_back(yuyv_frame(640, 480, 90));
  calls_->add(0, {.frames = sixty, .repeat_last = true});
  auto kept = cameras_.start({.device = "0"}, received_.consumer());
  ASSERT_TRUE(kept.has_value()) << kept.error().chain_text();
  EXPECT_EQ(kept->stats->failures.load(), 60u);
  cameras_.close(*kept);

  struct Case {
    FakeFrame failing;
    std::string error;
  };
  // The kind of failure decides the text: undecodable frames name the pixel format, a read error
  // carries its cause, and a missing device gets the sentence from the error groups.
  const Case cases[] = {
      {short_frame, "Не удалось разобрать кадры камеры (YUYV)"},
      {{.error = EIO}, "Камера перестала отдавать кадры: read frame: Input/output error (os error 5)"},
      {{.error = ENODEV}, "Камера отключена или не найдена — проверьте, что она подключена"},
  };
  for (const Case& c : cases) {
    std::deque<FakeFrame> failing(60, c.failing);
    // The sixty-first failure. No picture came before it, so the error reaches start's caller.
    failing.push_back(c.failing);
    calls_->add(0, {.frames = failing, .repeat_last = true});
    auto ended = cameras_.start({.device = "0"}, received_.consumer());
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error().chain_text(), c.error);
  }
}

TEST_F(CamerasTest, AnMjpegCameraWhoseFramesNeverDecodeSaysSo) {
  calls_->add(0, {.modes = {{640, 480, 30, PixelFormat::mjpeg}},
                  .frames = {FakeFrame{.bytes = {0xff, 0xd8, 1}}},
                  .repeat_last = true});
  auto ended = cameras_.start({.device = "0"}, received_.consumer());
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error().chain_text(), "Не удалось разобрать кадры камеры (MJPEG)");
  // Sixty tolerated frames and the one that ends the loop.
  EXPECT_EQ(calls_->frames_read(), 61u);
}

// A camera that gives its first picture after 16 s has not started; the device is free again for the
// next start, which waits for the thread it let go instead of finding the device busy.
TEST_F(CamerasTest, AStartThatTimedOutLeavesTheDeviceFreeForTheNext) {
  calls_->add(0, {});
  // start blocks until the clock passes its patience, so it runs on another thread while this one
  // moves the clock.
  auto late =
      std::async(std::launch::async, [&] { return cameras_.start({.device = "0"}, received_.consumer()); });
  while (late.wait_for(1ms) != std::future_status::ready) {
    // One virtual second for each real millisecond of waiting. The loop goes on until start
    // returns, because the 15 s count from whenever start began to wait, which may be some steps
    // in.
    time_.advance(1s);
  }
  auto first = late.get();
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().chain_text(), std::string(kNoFrames));

  calls_->feed(0, {yuyv_frame(640, 480, 90)});
  // Joins the first start's thread before it opens the device.
  auto second = cameras_.start({.device = "0"}, received_.consumer());
  ASSERT_TRUE(second.has_value()) << second.error().chain_text();
  cameras_.close(*second);
  // Neither the timed-out start nor the closed one has left the device open.
  EXPECT_EQ(calls_->open_count(), 0u);
}

TEST_F(CamerasTest, ACameraThatFailsAfterItsFirstPictureOnlyDropsItsRunningFlag) {
  std::deque<FakeFrame> frames = {yuyv_frame(640, 480, 90)};
  // One more than the sixty tolerated, so the loop ends by itself, with no stop asked for.
  for (int i = 0; i < 61; ++i) {
    frames.push_back({.error = EIO});
  }
  calls_->add(0, {.frames = frames, .repeat_last = true});
  auto handle = cameras_.start({.device = "0"}, received_.consumer());
  ASSERT_TRUE(handle.has_value());
  while (handle->running->load()) {
    std::this_thread::yield();
  }
  cameras_.close(*handle);  // joins at once
  // Failed reads deliver nothing, so the first picture is the one counted.
  EXPECT_EQ(received_.count(), 1u);
}

}  // namespace
}  // namespace brelk::camera
