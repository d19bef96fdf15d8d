/*
 * Mixes sample by sample out of two rings that carry the past of both voices across calls, so the
 * filter reaches back over a frame border without a seam. One running sample index serves both
 * rings.
 */
#include "core/voice_processing/difference_mix.h"

#include <cmath>
#include <numbers>

namespace brelk::voice_processing {

void DifferenceMix::mix(const audio_engine::Frame& dry, const audio_engine::Frame& processed, float weight,
                        audio_engine::Frame& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint64_t p = position_ + i;
    dry_ring_[p % 1024] = static_cast<float>(dry[i]);
    proc_ring_[p % 512] = static_cast<float>(processed[i]);
    // p + 1024 - d keeps the ring index unsigned before the first samples have come.
    float base = dry_ring_[(p + 1024 - kDelay) % 1024];
    // The rings are filled before this shortcut, so a later non-zero weight finds its full
    // history.
    if (weight == 0.0F) {
      out[i] = audio_engine::round_to_i16(base);
      continue;
    }
    float acc = 0;
    for (std::size_t t = 0; t < kTaps; ++t) {
      // The centre tap, t = 128, reads the dry sample 334 + 128 = 462 back, the same one as base.
      // The oldest read, 334 + 256 = 590 back, still fits the ring of 1024.
      acc += taps_[t] * (proc_ring_[(p + 512 - t) % 512] - dry_ring_[(p + 1024 - 334 - t) % 1024]);
    }
    out[i] = audio_engine::round_to_i16(base + weight * acc);
  }
  position_ += out.size();
}

std::array<float, DifferenceMix::kTaps> lowpass_2500_taps() {
  std::array<float, DifferenceMix::kTaps> h{};
  double sum = 0;
  for (std::size_t n = 0; n < h.size(); ++n) {
    double m = static_cast<double>(n) - 128.0;
    // The centre would be 0 / 0; the constant is the limit there, 0.32724923 / pi.
    double sinc = m == 0.0 ? 0.10416667 : std::sin(0.32724923 * m) / (std::numbers::pi * m);
    double w = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / 256.0) +
               0.08 * std::cos(4 * std::numbers::pi * static_cast<double>(n) / 256.0);
    h[n] = static_cast<float>(sinc * w);
    sum += h[n];
  }
  for (auto& v : h) {
    v = static_cast<float>(v / sum);
  }
  return h;
}

}  // namespace brelk::voice_processing
