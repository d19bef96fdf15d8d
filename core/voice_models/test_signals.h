#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

// Deterministic test sounds at 48 kHz in the 16-bit range.
namespace brelk::voice_models::test_signals {

inline double db(std::span<const float> x) {
  double sum = 0;
  for (float v : x) {
    sum += static_cast<double>(v) * v;
  }
  double rms = std::sqrt(sum / static_cast<double>(x.size() ? x.size() : 1));
  return rms <= 0 ? -200.0 : 20.0 * std::log10(rms / 32768.0);
}

// Uniform white noise of the given RMS as a fraction of full scale.
inline std::vector<float> white_noise(double seconds, double rms, std::uint32_t seed) {
  std::vector<float> out(static_cast<std::size_t>(seconds * 48000));
  double amplitude = rms * std::sqrt(3.0) * 32768.0;
  for (float& v : out) {
    seed = seed * 1664525U + 1013904223U;
    v = static_cast<float>(amplitude * (2.0 * (seed >> 8) / double(1 << 24) - 1.0));
  }
  return out;
}

// A voiced stand-in: a glottal-like harmonic series around 130 Hz with vibrato, shaped by two formant
// resonances, spoken in syllables of 250 ms with short dips between them.
inline std::vector<float> voiced(double seconds, double peak) {
  std::size_t n = static_cast<std::size_t>(seconds * 48000);
  std::vector<float> out(n);
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / 48000.0;
    double f0 = 130.0 * (1.0 + 0.06 * std::sin(2 * std::numbers::pi * 3.0 * t) +
                         0.1 * std::sin(2 * std::numbers::pi * 0.4 * t));
    phase += 2 * std::numbers::pi * f0 / 48000.0;
    double formant_1 = 500 + 200 * std::sin(2 * std::numbers::pi * 1.3 * t);
    double formant_2 = 1500 + 400 * std::sin(2 * std::numbers::pi * 0.9 * t);
    double s = 0;
    for (int h = 1; h * f0 < 4000; ++h) {
      double f = h * f0;
      double w = 1.0 / (1.0 + std::pow((f - formant_1) / 150.0, 2)) +
                 0.5 / (1.0 + std::pow((f - formant_2) / 250.0, 2));
      s += w * std::sin(h * phase) / std::sqrt(h);
    }
    double syllable = std::fmod(t, 0.25) / 0.25;
    double envelope = std::sin(std::numbers::pi * syllable);
    out[i] = static_cast<float>(peak * 32768.0 * 0.35 * envelope * s);
  }
  return out;
}

}  // namespace brelk::voice_models::test_signals
