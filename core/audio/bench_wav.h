#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error/error.h"

namespace brelk::audio_engine {

// A bench recording: a RIFF/WAVE file of 16-bit PCM at 48 kHz, any channel count, turned into mono (the
// channels of each sample averaged, rounded toward zero). Errors name the file by `path` as given.
Result<std::vector<std::int16_t>> parse_bench_wav(std::span<const std::uint8_t> bytes,
                                                  const std::string& path);
Result<std::vector<std::int16_t>> read_bench_wav(const std::string& path);

}  // namespace brelk::audio_engine
