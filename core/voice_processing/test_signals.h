#pragma once

#include <fftw3.h>

#include <algorithm>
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

// A room: the loudspeaker reaches the microphone 24 ms later, 6 dB down, followed by a reverberant tail
// (every sample a reflection) decaying by 8.7 dB per 15 ms.
inline std::vector<double> through_room(const std::vector<double>& far) {
  std::vector<std::pair<std::size_t, double>> response{{48 * 24, 0.5}};
  Noise taps(7);
  for (std::size_t at = 48 * 25; at < 48 * 90; ++at) {
    response.emplace_back(at,
                          0.08 * taps.next() * std::exp(-static_cast<double>(at - 48 * 25) / (48.0 * 15)));
  }
  // Convolution through one long FFT: the tail is too dense to convolve sample by sample.
  std::size_t size = 1;
  while (size < far.size() + 48 * 90) {
    size *= 2;
  }
  std::vector<double> a(size, 0.0), b(size, 0.0);
  std::copy(far.begin(), far.end(), a.begin());
  for (auto [delay, gain] : response) {
    b[delay] = gain;
  }
  std::vector<fftw_complex> fa(size / 2 + 1), fb(size / 2 + 1);
  fftw_plan pa = fftw_plan_dft_r2c_1d(static_cast<int>(size), a.data(), fa.data(), FFTW_ESTIMATE);
  fftw_plan pb = fftw_plan_dft_r2c_1d(static_cast<int>(size), b.data(), fb.data(), FFTW_ESTIMATE);
  fftw_execute(pa);
  fftw_execute(pb);
  for (std::size_t k = 0; k < fa.size(); ++k) {
    double re = fa[k][0] * fb[k][0] - fa[k][1] * fb[k][1];
    double im = fa[k][0] * fb[k][1] + fa[k][1] * fb[k][0];
    fa[k][0] = re / static_cast<double>(size);
    fa[k][1] = im / static_cast<double>(size);
  }
  fftw_plan back = fftw_plan_dft_c2r_1d(static_cast<int>(size), fa.data(), a.data(), FFTW_ESTIMATE);
  fftw_execute(back);
  fftw_destroy_plan(pa);
  fftw_destroy_plan(pb);
  fftw_destroy_plan(back);
  return std::vector<double>(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(far.size()));
}

}  // namespace brelk::voice_processing::testing_support
