/*
 * Turns a running frame count into a rate, one window at a time, and repeats the last rate while a
 * window is still open.
 */
#include "core/voice/frame_rate_sample.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace brelk::voice {

std::uint32_t FrameRateSample::update(std::uint64_t frames_seen, rt::Clock::TimePoint now, bool watched) {
  constexpr auto kWindow = std::chrono::milliseconds(900);
  if (now - at_ < kWindow) {
    return fps_;
  }
  const double seconds = std::chrono::duration<double>(now - at_).count();
  // A count that went backwards gives 0 instead of wrapping around. For example, 27 new frames in
  // 0.9 s give 30.
  const double frames = frames_seen > frames_ ? static_cast<double>(frames_seen - frames_) : 0.0;
  const double rate = std::round(frames / seconds);
  fps_ = watched ? static_cast<std::uint32_t>(
                       std::min(rate, static_cast<double>(std::numeric_limits<std::uint32_t>::max())))
                 : 0;
  // The baseline moves on even when unwatched, so frames from that time do not swell the next
  // rate.
  frames_ = frames_seen;
  at_ = now;
  return fps_;
}

}  // namespace brelk::voice
