#pragma once

#include <cstdint>
#include <vector>

namespace brelk::mediaroom {

inline constexpr int kSampleRate = 48'000;
// The unit of audio between our code and the media engine: 10 ms.
inline constexpr int kSamplesPer10ms = kSampleRate / 100;

// 10 ms of 16-bit PCM at 48 kHz, interleaved when there is more than one channel.
struct AudioFrame {
  std::vector<std::int16_t> samples{};
  int channels = 1;
  int sample_rate = kSampleRate;
};

}  // namespace brelk::mediaroom
