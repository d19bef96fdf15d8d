/*
 * Runs real captures against windows on a live X display and checks what reaches the sink. Sinks
 * run on the capture's threads, so each test shares its results through a mutex and a condition
 * variable, or a promise. Those locals are declared before the capture, so that its destructor
 * joins the threads while they still exist.
 */
#include "platform/capture/capture_session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "platform/capture/monitors.h"
#include "platform/capture/x11/test_window.h"

namespace brelk::capture {
namespace {

using namespace std::chrono_literals;
using testing::Rgb;
using testing::TestWindow;

// Bounds only a failing run: each wait ends as soon as its condition holds.
constexpr auto kDeadline = 10s;

// Fields not set here, such as the cursor and the height limit, keep their defaults.
CaptureOptions options(SourceKind kind, std::uint64_t handle, std::uint32_t fps, CaptureMode mode) {
  CaptureOptions out;
  out.source_kind = kind;
  out.source_handle = handle;
  out.fps = fps;
  out.mode = mode;
  return out;
}

// Colours of the I420 frames a capture delivered, read at a few points.
class I420Samples {
 public:
  // The returned sink points back to this object, which must therefore outlive the capture.
  FramesSink sink() {
    return [this](const CaptureFrame& frame) {
      const auto* i420 = std::get_if<I420Frame>(&frame);
      std::lock_guard lock(mutex_);
      if (i420 == nullptr) {
        // BGRA frames are counted apart, so they never satisfy wait_frames().
        ++bgra_;
      } else {
        const I420View& p = i420->planes;
        width_ = p.width;
        height_ = p.height;
        // Centres of the left and right halves.
        const std::uint32_t row = p.height / 2;
        // The chroma planes have half the size in both directions, so their indices are halved
        // too. For 320 × 240 the left point is luma (80, 120) and chroma (40, 60), the right one
        // luma (240, 120) and chroma (120, 60).
        left_ = {p.y[row * p.stride_y + p.width / 4], p.u[row / 2 * p.stride_u + p.width / 8],
                 p.v[row / 2 * p.stride_v + p.width / 8]};
        right_ = {p.y[row * p.stride_y + 3 * p.width / 4], p.u[row / 2 * p.stride_u + 3 * p.width / 8],
                  p.v[row / 2 * p.stride_v + 3 * p.width / 8]};
        ++frames_;
      }
      changed_.notify_all();
    };
  }

  // Counts from the first frame on, so a frame that came before the call also counts.
  bool wait_frames(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] { return frames_ >= count; });
  }

  bool wait_size(std::uint32_t width, std::uint32_t height) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] { return width_ == width && height_ == height; });
  }

  struct Yuv {
    int y = 0, u = 0, v = 0;
  };
  Yuv left() {
    std::lock_guard lock(mutex_);
    return left_;
  }
  Yuv right() {
    std::lock_guard lock(mutex_);
    return right_;
  }
  std::pair<std::uint32_t, std::uint32_t> size() {
    std::lock_guard lock(mutex_);
    return {width_, height_};
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int frames_ = 0;
  int bgra_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
  Yuv left_, right_;
};

// Fulfils a promise when the sink that holds it is released.
struct ReleaseSignal {
  std::shared_ptr<std::promise<void>> promise = std::make_shared<std::promise<void>>();
  struct Token {
    std::shared_ptr<std::promise<void>> promise;
    // A token that was moved from holds no promise and stays silent. The move constructor also
    // removes copying, so the promise is set once; a second set_value() would throw.
    ~Token() {
      if (promise) {
        promise->set_value();
      }
    }
    Token(std::shared_ptr<std::promise<void>> p) : promise(std::move(p)) {}
    Token(Token&& other) noexcept : promise(std::move(other.promise)) {}
  };
  // Can be called once only, as a promise gives out a single future.
  std::future<void> released() { return promise->get_future(); }
};

// The window is red on the left half and blue on the right, so swapped channels or a wrong stride
// would show in the two sample points.
TEST(WindowCapture, DeliversTheDrawnColoursAsI420) {
  TestWindow window(40, 30, 320, 240, "colour bars");
  window.show();
  window.fill(0, 0, 160, 240, {255, 0, 0});
  window.fill(160, 0, 160, 240, {0, 0, 255});
  I420Samples samples;
  auto capture =
      start_window_capture(options(SourceKind::window, window.id(), 30, CaptureMode::gpu), samples.sink());
  ASSERT_TRUE(capture) << capture.error().chain_text();
  ASSERT_TRUE(samples.wait_frames(1));
  EXPECT_EQ(samples.size(), std::make_pair(320u, 240u));
  // BT.601 limited range: red 82/90/240, blue 41/240/110.
  EXPECT_NEAR(samples.left().y, 82, 2);
  EXPECT_NEAR(samples.left().u, 90, 2);
  EXPECT_NEAR(samples.left().v, 240, 2);
  EXPECT_NEAR(samples.right().y, 41, 2);
  EXPECT_NEAR(samples.right().u, 240, 2);
  EXPECT_NEAR(samples.right().v, 110, 2);

  // New content arrives as new frames, in the limited height asked for.
  capture->set_max_height(120);
  window.fill(0, 0, 320, 240, {255, 255, 255});
  EXPECT_TRUE(samples.wait_size(160, 120));
  // White is 235 in limited range, not 255.
  EXPECT_NEAR(samples.left().y, 235, 2);
  EXPECT_FALSE(capture->finished());
  // At least one frame at each of the two sizes.
  EXPECT_GE(capture->counters().gpu_frames, 2u);
}

TEST(WindowCapture, AClosedWindowEndsTheCaptureAndReleasesTheSink) {
  auto window = std::make_unique<TestWindow>(10, 10, 64, 48, "closing");
  window->show();
  window->fill(0, 0, 64, 48, {0, 255, 0});
  ReleaseSignal signal;
  auto released = signal.released();
  std::promise<void> first;
  auto first_frame = first.get_future();
  bool told = false;
  auto capture = start_window_capture(
      options(SourceKind::window, window->id(), 30, CaptureMode::cpu),
      [token = std::make_shared<ReleaseSignal::Token>(signal.promise), &first, &told](const CaptureFrame&) {
        // More than one frame may arrive, but the promise can be set only once.
        if (!std::exchange(told, true)) {
          first.set_value();
        }
      });
  ASSERT_TRUE(capture) << capture.error().chain_text();
  ASSERT_EQ(first_frame.wait_for(kDeadline), std::future_status::ready);
  // The handle is still alive here, so the release that follows must come from the capture thread
  // noticing the closed window.
  window->destroy();
  ASSERT_EQ(released.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(capture_finished(*capture));
}

// One window was never shown, one is already destroyed and 0 is no window at all; the three get
// the same message.
TEST(WindowCapture, RefusesWindowsThatAreGoneOrHidden) {
  TestWindow hidden(0, 0, 50, 50, "hidden");
  TestWindow gone(0, 0, 50, 50, "gone");
  gone.show();
  // Kept while the window exists, for use after it is gone.
  const std::uint64_t gone_id = gone.id();
  gone.destroy();
  for (std::uint64_t id : {hidden.id(), gone_id, std::uint64_t{0}}) {
    auto capture = spawn_capture(options(SourceKind::window, id, 30, CaptureMode::gpu), ClosedSink{});
    ASSERT_FALSE(capture);
    EXPECT_EQ(capture.error().chain_text(), "окно закрыто или скрыто");
  }
}

TEST(MonitorCapture, ReadsTheMonitorsAreaAndRefusesUnknownNumbers) {
  // An override-redirect window is not placed by a window manager, so it stays where the test puts
  // it: it covers x 100 to 299 and y 100 to 199, with the sampled point (150, 150) inside.
  TestWindow marker(100, 100, 200, 100, "marker", /*override=*/true);
  marker.show();
  marker.fill(0, 0, 200, 100, {255, 255, 0});
  std::mutex mutex;
  std::condition_variable seen;
  std::optional<testing::Rgb> colour;
  std::uint32_t width = 0;
  auto capture = spawn_capture(options(SourceKind::monitor, 1, 10, CaptureMode::cpu),
                               RawSink([&](const BgraView& picture) {
                                 std::lock_guard lock(mutex);
                                 // Picture and desktop coordinates agree only if monitor 1 begins
                                 // at the desktop's origin.
                                 colour = testing::pixel_at(picture, 150, 150);
                                 width = picture.width;
                                 seen.notify_all();
                               }));
  ASSERT_TRUE(capture) << capture.error().chain_text();
  {
    // The sink overwrites the colour with each picture, so the checks are made under the lock.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(seen.wait_for(lock, kDeadline, [&] { return colour.has_value(); }));
    EXPECT_EQ(colour->r, 255);
    EXPECT_EQ(colour->g, 255);
    EXPECT_EQ(colour->b, 0);
    auto monitors = list_monitors();
    ASSERT_TRUE(monitors);
    EXPECT_EQ(width, monitors->front().width);
  }
  struct Case {
    std::uint64_t number;
    const char* text;
  };
  // Both numbers are refused in find_monitor(), before a capture thread is started.
  for (const Case& c : {Case{0, "monitor 0: The monitor index must be greater than zero."},
                        Case{99, "monitor 99: Failed to find the specified monitor."}}) {
    auto refused = spawn_capture(options(SourceKind::monitor, c.number, 30, CaptureMode::gpu), ClosedSink{});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain_text(), c.text);
  }
}

// The first picture of a monitor capture, with or without the cursor drawn in.
std::optional<testing::Rgb> colour_under_pointer(bool cursor) {
  std::mutex mutex;
  std::condition_variable seen;
  std::optional<testing::Rgb> colour;
  CaptureOptions with = options(SourceKind::monitor, 1, 10, CaptureMode::cpu);
  with.cursor = cursor;
  auto capture = spawn_capture(with, RawSink([&](const BgraView& picture) {
                                 std::lock_guard lock(mutex);
                                 // The default cursor's hot spot sits in its middle: its lines cross it.
                                 if (!colour) {
                                   colour = testing::pixel_at(picture, 600, 600);
                                 }
                                 seen.notify_all();
                               }));
  // Declared after the capture and so released before it is destroyed. The other way round, the
  // sink could wait for this mutex while the destructor waits for the sink's thread.
  std::unique_lock lock(mutex);
  seen.wait_for(lock, kDeadline, [&] { return colour.has_value(); });
  return colour;
}

TEST(MonitorCapture, DrawsTheCursorOnlyWhenAsked) {
  TestWindow backdrop(500, 500, 200, 200, "backdrop", /*override=*/true);
  backdrop.show();
  backdrop.set_background({255, 255, 255});
  // Measured from the window's corner at (500, 500), this puts the pointer at (600, 600), the
  // point the helper samples.
  backdrop.warp_pointer(100, 100);
  auto plain = colour_under_pointer(false);
  auto drawn = colour_under_pointer(true);
  ASSERT_TRUE(plain && drawn);
  EXPECT_EQ(plain->r + plain->g + plain->b, 3 * 255);
  // Any part of the cursor that is not white lowers the sum below 765.
  EXPECT_LT(drawn->r + drawn->g + drawn->b, 3 * 255);
}

// The window is painted once and then left alone, so later pictures have to come from the repeat
// thread, not from new damage.
TEST(WindowCapture, LegacyModeRepeatsTheLastPictureOfAStillWindow) {
  TestWindow window(0, 0, 48, 32, "still");
  window.show();
  window.fill(0, 0, 48, 32, {90, 90, 90});
  std::mutex mutex;
  std::condition_variable seen;
  int pictures = 0;
  auto capture = start_window_capture(options(SourceKind::window, window.id(), 30, CaptureMode::legacy),
                                      [&](const CaptureFrame& frame) {
                                        // Legacy mode delivers BGRA, which is also why gpu_frames
                                        // stays 0 below.
                                        EXPECT_TRUE(std::holds_alternative<BgraFrame>(frame));
                                        std::lock_guard lock(mutex);
                                        ++pictures;
                                        seen.notify_all();
                                      });
  ASSERT_TRUE(capture) << capture.error().chain_text();
  std::unique_lock lock(mutex);
  ASSERT_TRUE(seen.wait_for(lock, kDeadline, [&] { return pictures >= 3; }));
  // Released before asking for the counters: they need the session's mutex, which is held while a
  // frame is handled, and the sink in turn needs this one.
  lock.unlock();
  const CaptureCounters counters = capture->counters();
  EXPECT_GE(counters.repeats, 1u);
  EXPECT_EQ(counters.gpu_frames, 0u);
}

TEST(CaptureHandle, AFrameRateChangeRetimesOnlyWhenTheIntervalChanges) {
  TestWindow window(0, 0, 40, 40, "rates");
  window.show();
  auto capture = spawn_capture(options(SourceKind::window, window.id(), 30, CaptureMode::gpu), ClosedSink{});
  ASSERT_TRUE(capture) << capture.error().chain_text();
  // A closed sink ends the capture at once: nothing is re-timed any more.
  capture->set_fps(60);
  EXPECT_EQ(capture->counters().restarts, 0u);

  // A sink that accepts frames keeps this capture open, so the rate changes take effect.
  auto open = spawn_capture(options(SourceKind::window, window.id(), 30, CaptureMode::gpu),
                            RawSink([](const BgraView&) {}));
  ASSERT_TRUE(open);
  // In gpu mode 30 fps means 25,000 and 60 fps 12,500: the first change.
  open->set_fps(60);
  EXPECT_EQ(open->counters().restarts, 1u);
  EXPECT_EQ(open->counters().interval_us, 12'500u);
  // 90 fps gives 8,333, the second change; 120 fps would give 6,250 but is held at 8,333, so it
  // adds none.
  open->set_fps(90);
  open->set_fps(120);
  EXPECT_EQ(open->counters().restarts, 2u);
}

}  // namespace
}  // namespace brelk::capture
