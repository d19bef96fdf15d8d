#pragma once

#include <array>
#include <cstdint>

#include "core/audio/frame.h"

namespace brelk::voice_processing {

// Blends, below the low-pass's cut-off only, a processed voice into the dry one: output = dry + weight ·
// lowpass(processed - dry), the processed input 334 samples behind the dry one, so with the 128-sample
// delay of the 257-tap low-pass everything lands on the dry voice 462 samples late.
class DifferenceMix {
 public:
  static constexpr std::size_t kTaps = 257;
  static constexpr std::size_t kDelay = 462;

  explicit DifferenceMix(const std::array<float, kTaps>& taps) : taps_(taps) {}
  void mix(const audio_engine::Frame& dry, const audio_engine::Frame& processed, float weight,
           audio_engine::Frame& out);

 private:
  std::array<float, kTaps> taps_;
  std::array<float, 1024> dry_ring_{};
  std::array<float, 512> proc_ring_{};
  std::uint64_t position_ = 0;
};

// The chain's low-pass: a Blackman-windowed sinc at 2,500 Hz, normalised to unity gain.
std::array<float, DifferenceMix::kTaps> lowpass_2500_taps();

inline void mix_filtered_difference(DifferenceMix& state, const audio_engine::Frame& dry,
                                    const audio_engine::Frame& processed, float weight,
                                    audio_engine::Frame& out) {
  state.mix(dry, processed, weight, out);
}

}  // namespace brelk::voice_processing
