#include "core/voice_processing/playback_limiter.h"

#include <algorithm>
#include <cmath>

namespace brelk::voice_processing {
namespace {

constexpr float kRelease = 0.99F;  // per 0.5 ms sub-frame: a time constant of about 50 ms

float gain_for(float envelope) {
  return envelope > PlaybackLimiter::kLimit ? PlaybackLimiter::kLimit / envelope : 1.0F;
}

}  // namespace

bool PlaybackLimiter::process(std::span<const float> in, std::span<std::int16_t> out) {
  if (in.size() != audio_engine::kFrameSamples || out.size() != audio_engine::kFrameSamples ||
      in.data() == nullptr || out.data() == nullptr) {
    return false;
  }
  for (std::size_t i = 0; i < work_.size(); ++i) {
    work_[i] = std::isfinite(in[i]) ? in[i] : 0.0F;
  }
  for (std::size_t sub = 0; sub < kSubFrames; ++sub) {
    auto* block = work_.data() + sub * kSubFrameSamples;
    float peak = 0;
    for (std::size_t i = 0; i < kSubFrameSamples; ++i) {
      peak = std::max(peak, std::abs(block[i]));
    }
    envelope_ = std::max(peak, envelope_ * kRelease);
    float target = gain_for(envelope_);
    // Both ends of the ramp are at or below the gain this sub-frame's peak needs, so no sample passes
    // the limit; the gain only rises gradually.
    float start = std::min(gain_, target);
    for (std::size_t i = 0; i < kSubFrameSamples; ++i) {
      float g = start + (target - start) * static_cast<float>(i + 1) / static_cast<float>(kSubFrameSamples);
      block[i] *= g;
    }
    gain_ = target;
  }
  for (std::size_t i = 0; i < work_.size(); ++i) {
    out[i] = static_cast<std::int16_t>(std::clamp(std::nearbyint(work_[i]), -32768.0F, 32767.0F));
  }
  return true;
}

std::unique_ptr<PlaybackLimiter> new_playback_limiter() {
  return std::make_unique<PlaybackLimiter>();
}

}  // namespace brelk::voice_processing
