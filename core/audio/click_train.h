#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

// Clicks for measuring how late sound comes through: short voiced bursts as syllables are, harmonics of
// a fundamental that differs from one burst to the next, each burst a varying time after the one before.
// A train of identical tones at a fixed spacing is steady noise to a suppressor, which rightly learns
// and removes it.
namespace brelk::audio_engine::testing {

inline constexpr std::size_t kClickRate = 48'000;
inline constexpr std::size_t kClickLength = kClickRate * 20 / 1000;
inline constexpr std::size_t kClickGapMin = kClickRate * 270 / 1000;  // from one burst's start to the next
inline constexpr std::size_t kClickGapMax = kClickRate * 330 / 1000;
inline constexpr double kClickPeak = 20'000;

struct ClickTrain {
  std::vector<std::int16_t> samples;  // `lead_in` samples of silence, the bursts, then silence
  std::vector<std::size_t> starts;    // the first sample of each burst
};

inline ClickTrain voiced_click_train(std::size_t clicks, std::size_t lead_in, std::uint32_t seed = 1) {
  ClickTrain train;
  std::uint32_t state = seed;
  const auto next = [&state](std::size_t range) {
    state = state * 1664525U + 1013904223U;
    return static_cast<std::size_t>(state >> 8) % range;
  };
  std::size_t at = lead_in;
  for (std::size_t c = 0; c < clicks; ++c) {
    train.starts.push_back(at);
    at += kClickGapMin + next(kClickGapMax - kClickGapMin + 1);
  }
  train.samples.assign(at + kClickGapMax, 0);
  std::vector<double> burst(kClickLength);
  for (std::size_t start : train.starts) {
    // A falling sawtooth, band-limited to 4 kHz: full height from its first sample, as a click's onset.
    const double f0 = 120.0 + static_cast<double>(next(141));
    double peak = 0;
    for (std::size_t i = 0; i < kClickLength; ++i) {
      const double t = static_cast<double>(i) / kClickRate;
      double v = 0;
      for (int h = 1; f0 * h < 4000.0; ++h) {
        v += std::sin(2 * std::numbers::pi * f0 * h * t) / h;
      }
      burst[i] = v;
      peak = std::max(peak, std::abs(v));
    }
    for (std::size_t i = 0; i < kClickLength; ++i) {
      train.samples[start + i] = static_cast<std::int16_t>(std::lround(kClickPeak * burst[i] / peak));
    }
  }
  return train;
}

}  // namespace brelk::audio_engine::testing
