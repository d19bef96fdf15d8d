#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/audio/sample_format.h"

// Device sample formats to and from the engine's 16-bit samples.
namespace brelk::audio_engine {

// Appends one 16-bit sample per device sample: floats ×32768 clamped and truncated toward zero, I32 its
// upper 16 bits, U16 and U8 with the top bit flipped (U8 also moved up by 8 bits).
void to_i16(audio::SampleFormat format, std::span<const std::byte> bytes, std::span<std::int16_t> out);

// Writes `in` into `bytes` in the device format: I32 ×65536, U16 +32768, U8 (s >> 8) + 128, floats s / 32768.
void from_i16(audio::SampleFormat format, std::span<const std::int16_t> in, std::span<std::byte> bytes);

}  // namespace brelk::audio_engine
