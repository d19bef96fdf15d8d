#pragma once

#include <optional>

#include "base/records/audio_call.h"

namespace brelk::state {

// The condensed statistics of the current call, as the usage and voice records carry them.
using CallCodec = records::CallCodec;
using CallPlayout = records::CallPlayout;
using CallStats = records::CallStats;

// A 32-bit figure rounded to one decimal in 32-bit arithmetic (half away from zero); none when not finite.
std::optional<double> one_decimal(float value);

}  // namespace brelk::state
