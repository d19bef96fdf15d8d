#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/audio/frame.h"
#include "core/fft/fft.h"

namespace brelk::voice_processing {

// Removes steady background noise (fan hiss) with a spectral Wiener gain against a noise estimate learned
// only while nobody speaks. The output is the input one frame late; a frame whose gains are all 1 comes
// out unchanged.
class HissFilter {
 public:
  HissFilter();
  void process(audio_engine::Frame& frame, float speech_prob);
  std::uint32_t noise_frames() const { return noise_frames_; }
  const std::array<float, 513>& noise() const { return noise_; }

  static constexpr std::size_t kBins = 513;

 private:
  bool learn_noise_allowed() const;
  void learn_noise();
  void compute_gains();

  fft::ComplexFft fft_{1024};
  std::array<float, 960> window_{};
  std::array<std::pair<std::uint16_t, std::uint16_t>, kBins> bands_{};
  std::array<double, kBins + 1> prefix_{};
  std::array<float, kBins> band_power_{};
  std::array<float, kBins> gain_{};
  std::array<float, kBins> noise_{};
  std::array<float, kBins> prior_{};
  std::array<std::uint16_t, kBins> outlier_run_{};
  std::array<float, audio_engine::kFrameSamples> prev_raw_{};
  std::array<float, audio_engine::kFrameSamples> tail_{};
  std::array<float, 30> speech_history_{};
  std::uint64_t frames_ = 0;
  std::uint32_t noise_frames_ = 0;
};

std::unique_ptr<HissFilter> new_hiss_filter();
inline void filter_hiss(HissFilter& filter, audio_engine::Frame& frame, float speech_prob) {
  filter.process(frame, speech_prob);
}

}  // namespace brelk::voice_processing
