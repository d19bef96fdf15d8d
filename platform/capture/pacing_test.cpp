/*
 * Checks the mode words, the source interval and the frame grid with fixed numbers. Time is passed
 * in as plain time points and the environment is replaced by a scoped source, so nothing here
 * sleeps or depends on the machine.
 */
#include "platform/capture/pacing.h"

#include <gtest/gtest.h>

#include "base/env/env.h"

namespace brelk::capture {
namespace {

using namespace std::chrono_literals;

// The last case has a trailing space: the text is compared whole, without trimming, so it falls
// through to gpu.
TEST(CaptureMode, ParsesTheEnvironmentsWords) {
  struct Case {
    const char* text;
    CaptureMode mode;
  };
  for (const Case& c :
       {Case{"cpu", CaptureMode::cpu}, Case{"CpU", CaptureMode::cpu}, Case{"legacy", CaptureMode::legacy},
        Case{"LEGACY", CaptureMode::legacy}, Case{"0.3.5", CaptureMode::legacy},
        Case{"035", CaptureMode::legacy}, Case{"gpu", CaptureMode::gpu}, Case{"", CaptureMode::gpu},
        Case{"cpu ", CaptureMode::gpu}}) {
    EXPECT_EQ(parse_capture_mode(c.text), c.mode) << c.text;
  }
}

TEST(CaptureMode, ComesFromTheEnvironment) {
  for (auto [value, mode] : {std::pair{std::optional<std::string>("Legacy"), CaptureMode::legacy},
                             std::pair{std::optional<std::string>("cpu"), CaptureMode::cpu},
                             std::pair{std::optional<std::string>(), CaptureMode::gpu}}) {
    // Answers for the one variable only; the empty optional of the third case plays a variable
    // that is not set.
    env::ScopedSource source([&](std::string_view name) -> std::optional<std::string> {
      return name == "BRELK_WGC_MODE" ? value : std::nullopt;
    });
    EXPECT_EQ(wgc_mode_from_env(), mode);
  }
}

// The cases sit on both sides of each limit: 0 counts as 1, gpu at 89 is still above the floor
// (750,000 / 89 = 8,426) and at 90 reaches it, and legacy at 30 is treated as 60.
TEST(SessionInterval, FollowsTheModeAndTheClampedRate) {
  struct Case {
    CaptureMode mode;
    std::uint32_t fps;
    std::uint32_t interval_us;
  };
  for (const Case& c : {Case{CaptureMode::gpu, 0, 750'000}, Case{CaptureMode::gpu, 1, 750'000},
                        Case{CaptureMode::cpu, 30, 25'000}, Case{CaptureMode::gpu, 60, 12'500},
                        Case{CaptureMode::gpu, 89, 8'426}, Case{CaptureMode::gpu, 90, 8'333},
                        Case{CaptureMode::gpu, 500, 8'333}, Case{CaptureMode::legacy, 30, 8'333},
                        Case{CaptureMode::legacy, 90, 5'555}, Case{CaptureMode::legacy, 500, 4'166}}) {
    EXPECT_EQ(session_interval_us(c.mode, c.fps), c.interval_us) << mode_name(c.mode) << " " << c.fps;
  }
}

TEST(PaceFrame, KeepsOneFramePerGridStepAnchoredAtTheFirst) {
  FramePacer pacer;
  const MonotonicTime start{};
  int accepted = 0;
  // Frames every 10 ms for one second at 30 fps: one per 33.3 ms step.
  for (int i = 0; i < 100; ++i) {
    accepted += pace_frame(pacer, start + i * 10ms, 30) ? 1 : 0;
  }
  // The grid points 0 to 29 lie at or before the last frame at 990 ms; point 30, at 999.99999 ms,
  // lies after it.
  EXPECT_EQ(accepted, 30);
  // After a pause the next frame passes at once and the grid moves to the next step after it.
  const MonotonicTime later = start + 3s + 5ms;
  // The deadline stood at step 30. This frame is 60 full steps late, so the deadline moves to step
  // 91, at 3,033,333,303 ns: 3.025 s is too early and the last frame just late enough.
  EXPECT_TRUE(pace_frame(pacer, later, 30));
  EXPECT_FALSE(pace_frame(pacer, later + 20ms, 30));
  EXPECT_TRUE(pace_frame(pacer, start + 3s + 33'333'334ns, 30));
}

TEST(PaceFrame, ARateChangeForgetsTheGridAndAHugeGapRestartsIt) {
  FramePacer pacer;
  const MonotonicTime start{};
  // At 1 fps the next deadline is start + 1 s, which refuses the frame at 500 ms until the rate
  // changes.
  EXPECT_TRUE(pace_frame(pacer, start, 1));
  EXPECT_FALSE(pace_frame(pacer, start + 500ms, 1));
  EXPECT_TRUE(pace_frame(pacer, start + 500ms, 2));  // new rate: passes at once
  // A gap of more than 999,999 steps puts the deadline one step after now.
  EXPECT_TRUE(pace_frame(pacer, start + 1'000'000s, 2));
  EXPECT_EQ(*pacer.deadline, start + 1'000'000s + 500ms);
}

}  // namespace
}  // namespace brelk::capture
