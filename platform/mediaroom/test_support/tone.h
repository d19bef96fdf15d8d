/*
 * Generates a sine tone in 10 ms frames and measures samples by level and by frequency, so that a
 * tone sent through an audio path can be recognised at the other end.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "platform/mediaroom/audio_frame.h"

namespace brelk::mediaroom::test_support {

// Frames of a sine tone, continuous across calls.
class ToneSource {
 public:
  ToneSource(double frequency, double amplitude) : frequency_(frequency), amplitude_(amplitude) {}
  AudioFrame next() {
    AudioFrame frame;
    frame.samples.resize(kSamplesPer10ms);
    for (auto& s : frame.samples) {
      // Amplitude is a fraction of full scale and must stay within -1..1, or the product no longer
      // fits 16 bits. `n_` runs on between frames, which keeps the phase unbroken.
      s = static_cast<std::int16_t>(
          amplitude_ * 32767.0 *
          std::sin(2.0 * std::numbers::pi * frequency_ * static_cast<double>(n_++) / kSampleRate));
    }
    return frame;
  }

 private:
  double frequency_;
  double amplitude_;
  std::uint64_t n_ = 0;
};

// Root-mean-square level of samples, 0..1 of full scale.
inline double rms(std::span<const std::int16_t> samples) {
  if (samples.empty())
    return 0;
  double sum = 0;
  for (auto s : samples)
    sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0;
}

// Frequency estimated from rising zero crossings.
inline double dominant_frequency(std::span<const std::int16_t> samples) {
  // Ten rising crossings in a tenth of a second of samples give 100 Hz.
  int crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0)
      ++crossings;
  }
  return samples.empty() ? 0
                         : crossings * static_cast<double>(kSampleRate) / static_cast<double>(samples.size());
}

}  // namespace brelk::mediaroom::test_support
