#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "core/audio/frame.h"
#include "core/audio/stages.h"

namespace brelk::voice_processing {

// Brings the mixed output (floats on the 16-bit scale, which may exceed it) back into range without
// clipping: the gain follows the envelope of 24-sample sub-frames, drops at once where a sub-frame would
// exceed the limit and recovers over about 50 ms, linearly within each sub-frame. Only whole 480-sample
// frames are accepted; non-finite samples become silence before limiting. A fresh object has no gain
// history: replacing it is the reset.
class PlaybackLimiter final : public audio_engine::PlaybackLimiter {
 public:
  static constexpr float kLimit = 32000.0F;  // about -0.2 dBFS
  static constexpr std::size_t kSubFrames = 20;
  static constexpr std::size_t kSubFrameSamples = audio_engine::kFrameSamples / kSubFrames;

  bool process(std::span<const float> in, std::span<std::int16_t> out) override;

 private:
  std::array<float, audio_engine::kFrameSamples> work_{};
  float envelope_ = 0;
  float gain_ = 1;
};

std::unique_ptr<PlaybackLimiter> new_playback_limiter();

}  // namespace brelk::voice_processing
