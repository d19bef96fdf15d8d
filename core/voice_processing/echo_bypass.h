#pragma once

#include <array>
#include <cstdint>

#include "core/audio/frame.h"
#include "core/audio/stages.h"

namespace brelk::voice_processing {

// Watches whether the microphone really picks up the far end. While the far end speaks and the
// microphone stays at its own floor (headphones), the output crossfades to the unprocessed microphone so
// the echo canceller cannot damage the voice; when echo shows up again it fades back.
struct EchoBypass {
  std::array<float, 60> mic_history{};
  std::array<float, 90> far_history{};
  std::uint64_t last_lag = 0;
  std::uint32_t frames = 0;
  std::uint32_t hits = 0;
  audio_engine::Frame prev_raw{};
  float noise_floor = -60.0F;
  std::uint32_t floor_updates = 0;
  float quiet = 0;
  float heard = 0;
  float loud = 0;
  float cancelled = 0;
  float mix = 1.0F;  // 1 = the processed frame, 0 = the raw one
  bool bypass = false;

  EchoBypass() {
    mic_history.fill(-70.0F);
    far_history.fill(-70.0F);
  }
  // The state a capture start begins with: a headphone start is already bypassed.
  static EchoBypass for_start(bool headphone) {
    EchoBypass state;
    if (headphone) {
      state.mix = 0.0F;
      state.bypass = true;
    }
    return state;
  }
};

using audio_engine::EchoBypassInput;

// True only on the call at which the bypass engages. `frame` is the canceller's output, rewritten.
bool decide_echo_bypass(EchoBypass& state, const EchoBypassInput& in, const audio_engine::Frame& raw,
                        audio_engine::Frame& frame);

}  // namespace brelk::voice_processing
