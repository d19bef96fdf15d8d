#pragma once

#include <cstdint>

namespace brelk::audio_engine {

// The capture chain's frame counters since the engine was made; they only grow.
struct FrameCounters {
  std::uint64_t frames = 0;
  std::uint64_t gated = 0;
  std::uint64_t speech = 0;    // speech frames through the echo canceller
  std::uint64_t echo_cut = 0;  // of those, the ones it lowered by more than 10 dB
};

}  // namespace brelk::audio_engine
