#pragma once

#include "base/records/audio_call.h"

namespace brelk::state {

// The condensed statistics of the current call, as the usage and voice records carry them.
using CallCodec = records::CallCodec;
using CallPlayout = records::CallPlayout;
using CallStats = records::CallStats;

}  // namespace brelk::state
