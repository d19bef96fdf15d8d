#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error/error.h"

namespace brelk::audio_engine {

// What the other side of a call decodes: the samples through an Opus encoder (VoIP, complexity 9, FEC
// on, DTX off, full band, 20 ms frames) and decoder at `bitrate` bit/s, aligned with the input by the
// encoder's look-ahead. No network loss.
Result<std::vector<std::int16_t>> opus_round_trip(std::span<const std::int16_t> samples,
                                                  std::int32_t bitrate);

}  // namespace brelk::audio_engine
