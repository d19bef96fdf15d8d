#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/audio/frame.h"

// Synthetic sound for the stage tests: deterministic noise, voiced stand-ins, band-limited signals.
namespace brelk::voice_processing::testing_support {

using audio_engine::Frame;
using audio_engine::kFrameSamples;

class Noise {
 public:
  explicit Noise(std::uint32_t seed = 1) : state_(seed) {}
  // Uniform in -1..1.
  double next() {
    state_ = state_ * 1664525U + 1013904223U;
    return static_cast<double>(state_ >> 8) / static_cast<double>(1U << 23) - 1.0;
  }

 private:
  std::uint32_t state_;
};

// A voice stand-in: a buzz gliding between 150 and 210 Hz with falling harmonics below `top_hz`, in
// syllables of 250 ms.
inline double voiced(std::size_t n, double top_hz = 8000.0) {
  double t = static_cast<double>(n) / 48000.0;
  double phase =
      150.0 * t + 30.0 / (2 * std::numbers::pi * 0.7) * (1 - std::cos(2 * std::numbers::pi * 0.7 * t));
  double v = 0;
  for (int h = 1; 210.0 * h < top_hz; ++h) {
    v += std::sin(2 * std::numbers::pi * h * phase + h) / std::sqrt(static_cast<double>(h));
  }
  double envelope = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * t / 0.25);
  return v * envelope * 0.15;
}

inline Frame to_frame(const std::vector<double>& signal, std::size_t frame) {
  Frame out{};
  for (std::size_t i = 0; i < kFrameSamples; ++i) {
    out[i] = audio_engine::round_to_i16(static_cast<float>(signal[frame * kFrameSamples + i] * 32768.0));
  }
  return out;
}

inline double energy(const Frame& frame) {
  double sum = 0;
  for (auto s : frame) {
    sum += static_cast<double>(s) * s;
  }
  return sum;
}

inline double db_ratio(double a, double b) {
  return 10.0 * std::log10(std::max(a, 1e-9) / std::max(b, 1e-9));
}

}  // namespace brelk::voice_processing::testing_support
