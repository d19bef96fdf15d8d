#include "platform/capture/capture_state.h"

#include <gtest/gtest.h>

#include "platform/capture/test_pictures.h"

namespace brelk::capture {
namespace {

using namespace std::chrono_literals;

const MonotonicTime kStart{};

// What reached a frames sink.
struct Received {
  int bgra = 0;
  int i420 = 0;
  std::uint32_t last_width = 0;
  FramesSink sink() {
    return [this](const CaptureFrame& frame) {
      if (const auto* planes = std::get_if<I420Frame>(&frame)) {
        ++i420;
        last_width = planes->planes.width;
      } else {
        ++bgra;
        last_width = std::get<BgraFrame>(frame).pixels.width;
      }
    };
  }
};

TEST(HandleCapturedFrame, GpuModeDeliversI420UntilAConversionFails) {
  Received received;
  CaptureState state(CaptureMode::gpu, 120, 0, std::nullopt, received.sink(), kStart);
  testing::Picture picture(8, 4, {255, 0, 0});
  ASSERT_EQ(handle_captured_frame(state, picture.view(), kStart), FrameOutcome::taken);
  EXPECT_EQ(received.i420, 1);
  EXPECT_TRUE(state.counters.gpu_active);

  // A picture one pixel high cannot become I420: it goes out as BGRA, and so does every later one.
  testing::Picture flat(4, 1, {0, 0, 0});
  ASSERT_EQ(handle_captured_frame(state, flat.view(), kStart + 10ms), FrameOutcome::taken);
  EXPECT_EQ(state.counters.gpu_error, "кадр 4×1");
  EXPECT_FALSE(state.counters.gpu_active);
  ASSERT_EQ(handle_captured_frame(state, picture.view(), kStart + 20ms), FrameOutcome::taken);
  EXPECT_EQ(received.bgra, 2);
  EXPECT_EQ(received.i420, 1);
  EXPECT_EQ(state.counters.frames_delivered, 3u);
  EXPECT_EQ(state.counters.gpu_frames, 1u);
}

TEST(HandleCapturedFrame, PacesCountsAndRefusesShortBuffers) {
  Received received;
  CaptureState state(CaptureMode::cpu, 10, 0, std::nullopt, received.sink(), kStart);
  testing::Picture picture(8, 4, {1, 2, 3});
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(handle_captured_frame(state, picture.view(), kStart + i * 50ms),
              i % 2 == 0 ? FrameOutcome::taken : FrameOutcome::not_due);
  }
  EXPECT_EQ(state.counters.frames_arrived, 10u);
  EXPECT_EQ(state.counters.frames_delivered, 5u);
  EXPECT_EQ(state.counters.frames_skipped, 5u);
  EXPECT_EQ(received.bgra, 5);

  BgraView short_view = picture.view();
  short_view.data = short_view.data.first(10);
  EXPECT_EQ(handle_captured_frame(state, short_view, kStart + 1s), FrameOutcome::taken);
  EXPECT_EQ(state.counters.frames_failed, 1u);
  EXPECT_EQ(received.bgra, 5);
}

TEST(HandleCapturedFrame, ARawSinkInGpuModeGetsBgraAndAClosedSinkEndsTheCapture) {
  int raw = 0;
  CaptureState state(CaptureMode::gpu, 30, 0, std::nullopt, RawSink([&](const BgraView&) { ++raw; }), kStart);
  testing::Picture picture(8, 4, {1, 2, 3});
  EXPECT_EQ(handle_captured_frame(state, picture.view(), kStart), FrameOutcome::taken);
  EXPECT_EQ(raw, 1);
  EXPECT_FALSE(state.gpu_given_up);
  state.close();
  EXPECT_EQ(handle_captured_frame(state, picture.view(), kStart + 1s), FrameOutcome::closed);
  EXPECT_EQ(state.counters.frames_arrived, 1u);
}

TEST(RepeatKeptFrame, LegacyRepeatsAfterAQuarterSecondOfSilence) {
  Received received;
  CaptureState state(CaptureMode::legacy, 30, 0, std::nullopt, received.sink(), kStart);
  ASSERT_TRUE(state.keep_last_frame);
  testing::Picture picture(6, 4, {9, 9, 9});
  handle_captured_frame(state, picture.view(), kStart);
  struct Turn {
    std::chrono::milliseconds at;
    int bgra_after;
  };
  for (const Turn& turn : {Turn{125ms, 1}, Turn{250ms, 2}, Turn{375ms, 2}, Turn{500ms, 3}}) {
    EXPECT_TRUE(repeat_kept_frame(state, kStart + turn.at));
    EXPECT_EQ(received.bgra, turn.bgra_after) << turn.at.count();
  }
  EXPECT_EQ(state.counters.repeats, 2u);
  EXPECT_EQ(received.last_width, 6u);
  state.close();
  EXPECT_FALSE(repeat_kept_frame(state, kStart + 2s));
  EXPECT_EQ(received.bgra, 3);
}

TEST(CaptureState, OnlyLegacyFromSixFramesASecondKeepsTheLastFrame) {
  EXPECT_FALSE(CaptureState(CaptureMode::legacy, 5, 0, std::nullopt, ClosedSink{}, kStart).keep_last_frame);
  EXPECT_TRUE(CaptureState(CaptureMode::legacy, 6, 0, std::nullopt, ClosedSink{}, kStart).keep_last_frame);
  EXPECT_FALSE(CaptureState(CaptureMode::cpu, 60, 0, std::nullopt, ClosedSink{}, kStart).keep_last_frame);
}

}  // namespace
}  // namespace brelk::capture
