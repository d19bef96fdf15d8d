#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/audio/frame.h"

// The standard mode's output stage: delayed by 128 samples, the processed frame below 2.2 kHz plus the
// entry frame above it scaled by a gain that glides towards its target.
namespace brelk::voice_models {

class PresenceStage {
 public:
  PresenceStage();
  // Clears the rings and the gain; the first 128 samples out are then the given tail.
  void restart(std::span<const std::int16_t, 128> previous_tail);
  void apply(const audio_engine::Frame& dry, audio_engine::Frame& frame, float target);

 private:
  std::array<float, 512> dry_ring_{};
  std::array<float, 512> diff_ring_{};
  std::uint64_t position_ = 0;
  std::array<float, 257> taps_{};
  float stage_gain_ = 1.0F;
};

// A second-order section in transposed direct form II.
struct Biquad {
  float b0, b1, b2, a1, a2;
  float s1 = 0;
  float s2 = 0;
  float run(float x);
};

Biquad high_pass_150();
Biquad low_pass_2500();

}  // namespace brelk::voice_models
