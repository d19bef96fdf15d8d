#pragma once

#include <cstddef>

#include "base/records/settings_args.h"

namespace brelk::audio_engine {

// How far the processed sound lags the microphone (samples at 48 kHz): the look-ahead of the gate
// (2,880), the noise stages (standard 3,968 in all, the other worker modes 3,840) and the strong
// suppressor (1,440).
inline std::size_t processing_delay(records::NoiseMode noise, bool vad_enabled) {
  switch (noise) {
    case records::NoiseMode::off:
      return vad_enabled ? 2880 : 0;
    case records::NoiseMode::standard:
      return 3968;
    case records::NoiseMode::strong:
      return vad_enabled ? 4320 : 1440;
    default:
      return 3840;
  }
}

}  // namespace brelk::audio_engine
