#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brelk::capture {

using MonotonicTime = std::chrono::steady_clock::time_point;

// Frame rates enter clamped to 1..120; 0 counts as 1.
std::uint32_t clamp_fps(std::uint32_t fps);

enum class CaptureMode : std::uint8_t { gpu, cpu, legacy };

const char* mode_name(CaptureMode mode);

// "cpu" gives cpu; "legacy", "0.3.5" and "035" give legacy; every other text gives gpu (ASCII case ignored).
CaptureMode parse_capture_mode(std::string_view text);

// The capture mode BRELK_WGC_MODE asks for (parse_capture_mode; unset counts as empty).
CaptureMode wgc_mode_from_env();

// The shortest time between two frames the source is asked for, in whole microseconds.
std::uint32_t session_interval_us(CaptureMode mode, std::uint32_t fps);

// A grid of 1/fps steps anchored at the first accepted frame.
struct FramePacer {
  std::optional<MonotonicTime> deadline;
  std::uint32_t fps_used = 0;
};

// True when a frame arriving at `now` may pass; moves the grid past `now` when it does.
bool pace_frame(FramePacer& pacer, MonotonicTime now, std::uint32_t fps);

}  // namespace brelk::capture
