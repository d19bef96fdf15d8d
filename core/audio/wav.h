#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brelk::audio_engine {

// A 16-bit mono 48 kHz PCM WAV file image: the 44-byte header, then the samples.
std::vector<std::uint8_t> encode_wav(std::span<const std::int16_t> samples);

}  // namespace brelk::audio_engine
