/*
 * Joins two versions of a frame at a crossover frequency with a single low-pass filter. The filter
 * runs over the processed frame minus the scaled dry one, and the delayed dry signal is added
 * back, so the lows come from the former and the highs from the latter. Both rings share one
 * position, which carries on from frame to frame until a restart.
 */
#include "core/voice_models/presence_stage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brelk::voice_models {
namespace {

// A sinc under a Blackman window, centred on tap 128, which is where the 128-sample delay comes
// from. Dividing by the sum gives the lows a gain of exactly one, up to rounding.
std::array<float, 257> design_taps() {
  std::array<float, 257> taps{};
  for (int n = 0; n < 256; ++n) {
    int m = n - 128;
    float s = m == 0 ? 0.09166667F : static_cast<float>(std::sin(0.28797933 * m) / (std::numbers::pi * m));
    double w = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * n / 256.0) +
               0.08 * std::cos(4 * std::numbers::pi * n / 256.0);
    taps[n] = s * static_cast<float>(w);
  }
  taps[256] = 2.7538059e-11F;
  float sum = 0;
  for (float t : taps) {
    sum += t;
  }
  for (float& t : taps) {
    t /= sum;
  }
  return taps;
}

std::int16_t round_clamp(float v) {
  // Clamping comes before the cast, so a sum of 40000 becomes 32112 instead of overflowing 16
  // bits.
  return static_cast<std::int16_t>(std::clamp(std::round(v), -32112.0F, 32112.0F));
}

float flush(float v) {
  return std::abs(v) < 1e-20F ? 0.0F : v;
}

}  // namespace

float Biquad::run(float x) {
  float y = b0 * x + s1;
  // s1 needs the old s2, so it must be updated first.
  s1 = flush(b1 * x - a1 * y + s2);
  s2 = flush(b2 * x - a2 * y);
  return y;
}

Biquad high_pass_150() {
  return {0.9862120F, -1.9724239F, 0.9862120F, -1.9722338F, 0.9726140F};
}
Biquad low_pass_2500() {
  // At 0 Hz the gain is (b0 + b1 + b2) / (1 + a1 + a2) = 0.0864829 / 0.0864829 = 1.
  return {0.021620726F, 0.04324145F, 0.021620726F, -1.5431211F, 0.6296040F};
}

PresenceStage::PresenceStage() : taps_(design_taps()) {}

void PresenceStage::restart(std::span<const std::int16_t, 128> previous_tail) {
  dry_ring_.fill(0);
  diff_ring_.fill(0);
  position_ = 0;
  taps_ = design_taps();
  stage_gain_ = 1.0F;
  for (std::size_t i = 0; i < 128; ++i) {
    // At position 0 the delayed read is (0 - 128) % 512 = 384; the unsigned wrap is harmless
    // because 512 divides 2^64.
    dry_ring_[384 + i] = previous_tail[i];
  }
}

void PresenceStage::apply(const audio_engine::Frame& dry, audio_engine::Frame& frame, float target) {
  // With no difference left in the ring the filter would add nothing, so the costly loop is
  // skipped and only the delay runs on. The old differences must be zero too, or the filter's tail
  // would be cut off.
  bool idle = target == 1.0F && stage_gain_ == 1.0F && frame == dry &&
              std::all_of(diff_ring_.begin(), diff_ring_.end(), [](float d) { return d == 0.0F; });
  if (idle) {
    for (std::size_t i = 0; i < frame.size(); ++i) {
      dry_ring_[position_ % 512] = dry[i];
      frame[i] = static_cast<std::int16_t>(dry_ring_[(position_ - 128) % 512]);
      ++position_;
    }
    return;
  }
  for (std::size_t i = 0; i < frame.size(); ++i) {
    stage_gain_ += (target - stage_gain_) * 0.001F;
    // Snapping to the target lets the exact comparison for the idle path come true. A glide from 1
    // to 0 takes about 9200 samples to get here.
    if (std::abs(target - stage_gain_) < 0.0001F) {
      stage_gain_ = target;
    }
    float a = static_cast<float>(dry[i]) * stage_gain_;
    dry_ring_[position_ % 512] = a;
    diff_ring_[position_ % 512] = static_cast<float>(frame[i]) - a;
    float low = 0;
    for (std::size_t t = 0; t < taps_.size(); ++t) {
      low += taps_[t] * diff_ring_[(position_ - t) % 512];
    }
    frame[i] = round_clamp(low + dry_ring_[(position_ - 128) % 512]);
    ++position_;
  }
}

}  // namespace brelk::voice_models
