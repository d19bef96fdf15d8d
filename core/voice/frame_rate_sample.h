#pragma once

#include <cstdint>

#include "base/runtime/clock.h"

namespace brelk::voice {

// A stream's received frame rate, measured over windows of at least 0.9 s so that snapshots taken close
// together agree; a stream nobody watches is paused at the server and counts 0.
class FrameRateSample {
 public:
  explicit FrameRateSample(rt::Clock::TimePoint started) : at_(started) {}

  // The rate of the last finished window, after closing the current one when it is long enough.
  std::uint32_t update(std::uint64_t frames_seen, rt::Clock::TimePoint now, bool watched);

 private:
  std::uint64_t frames_ = 0;
  rt::Clock::TimePoint at_;
  std::uint32_t fps_ = 0;
};

}  // namespace brelk::voice
