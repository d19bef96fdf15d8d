/*
 * Turns a requested rate and mode into two separate limits: how often the source is asked for
 * pictures, and which of the pictures that arrive may pass. The interval asked of the source is no
 * longer than one frame, and pace_frame() thins what comes to the rate itself.
 */
#include "platform/capture/pacing.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/env/env.h"
#include "platform/capture/ascii.h"

namespace brelk::capture {

std::uint32_t clamp_fps(std::uint32_t fps) {
  return std::clamp<std::uint32_t>(fps, 1, 120);
}

const char* mode_name(CaptureMode mode) {
  switch (mode) {
    case CaptureMode::cpu:
      return "cpu";
    case CaptureMode::legacy:
      return "legacy";
    case CaptureMode::gpu:
      break;
  }
  return "gpu";
}

CaptureMode parse_capture_mode(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (lower == "cpu") {
    return CaptureMode::cpu;
  }
  if (lower == "legacy" || lower == "0.3.5" || lower == "035") {
    return CaptureMode::legacy;
  }
  return CaptureMode::gpu;
}

CaptureMode wgc_mode_from_env() {
  return parse_capture_mode(env::get("BRELK_WGC_MODE").value_or(""));
}

std::uint32_t session_interval_us(CaptureMode mode, std::uint32_t fps) {
  fps = clamp_fps(fps);
  if (mode == CaptureMode::legacy) {
    // Half a frame, with rates under 60 counted as 60: 30 fps gives 8,333.
    return 1'000'000 / (2 * std::max<std::uint32_t>(fps, 60));
  }
  // Three quarters of a frame, but no less than 8,333: 60 fps gives 12,500, 120 fps would give
  // 6,250 and is raised.
  return std::max<std::uint32_t>(750'000 / fps, 8'333);
}

bool pace_frame(FramePacer& pacer, MonotonicTime now, std::uint32_t fps) {
  fps = clamp_fps(fps);
  if (fps != pacer.fps_used) {
    pacer.fps_used = fps;
    pacer.deadline.reset();
  }
  // Without a deadline the frame is its own deadline, so it passes.
  const MonotonicTime deadline = pacer.deadline.value_or(now);
  if (now < deadline) {
    pacer.deadline = deadline;
    return false;
  }
  const std::chrono::nanoseconds interval(1'000'000'000 / fps);
  constexpr std::int64_t kMostSteps = 999'999;
  // A late frame skips whole steps and keeps the grid's phase: at 30 fps, 70 ms past the deadline
  // gives 2 + 1 steps. From 999,999 full steps on, the grid starts again at now.
  const std::int64_t steps = std::min<std::int64_t>((now - deadline) / interval, kMostSteps) + 1;
  pacer.deadline = steps == kMostSteps + 1 ? now + interval : deadline + steps * interval;
  return true;
}

}  // namespace brelk::capture
