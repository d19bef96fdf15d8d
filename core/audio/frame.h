#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

// The audio frame every part of the engine speaks: 10 ms of 48 kHz mono signed 16-bit sound.
namespace brelk::audio_engine {

inline constexpr std::uint32_t kRate = 48000;
inline constexpr std::size_t kFrameSamples = 480;

using Frame = std::array<std::int16_t, kFrameSamples>;

// 20·log10(RMS / 32768) over the samples, or -100 when the RMS is below 1.
inline float level_db(std::span<const std::int16_t> samples) {
  if (samples.empty()) {
    return -100.0F;
  }
  double sum = 0;
  for (std::int16_t s : samples) {
    sum += static_cast<double>(s) * s;
  }
  double rms = std::sqrt(sum / static_cast<double>(samples.size()));
  return rms < 1.0 ? -100.0F : static_cast<float>(20.0 * std::log10(rms / 32768.0));
}

// Rounds halves away from zero and clamps to the 16-bit range.
inline std::int16_t round_to_i16(float value) {
  float r = std::round(value);
  if (!(r > -32768.0F)) {
    return -32768;
  }
  if (r > 32767.0F) {
    return 32767;
  }
  return static_cast<std::int16_t>(r);
}

}  // namespace brelk::audio_engine
