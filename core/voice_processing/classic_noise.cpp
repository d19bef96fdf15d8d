/*
 * Cleans the microphone frame in two steps ahead of a wrapped noise stage, and adjusts what that
 * stage is told after the gate. Both steps keep state from frame to frame while the mode is a
 * classic one. A frame in another mode discards that state, so a return starts with a new filter,
 * an empty delay and weight 0. The wrapped stage runs last in suppress, on the frame already
 * blended and delayed.
 */
#include "core/voice_processing/classic_noise.h"

#include <algorithm>

#include "core/voice_processing/env_settings.h"
#include "core/voice_processing/field_trials.h"

namespace brelk::voice_processing {
namespace {

using records::NoiseMode;

bool classic_path(NoiseMode mode) {
  return mode == NoiseMode::standard || mode == NoiseMode::classic || mode == NoiseMode::light ||
         mode == NoiseMode::balanced || mode == NoiseMode::ai;
}

}  // namespace

ClassicNoiseStage::ClassicNoiseStage(std::unique_ptr<audio_engine::NoiseStage> back_end)
    : back_end_(std::move(back_end)) {}

void ClassicNoiseStage::filter_hiss(audio_engine::Frame& frame, NoiseMode mode, float speech_prob) {
  if (!classic_path(mode)) {
    hiss_.reset();
    return;
  }
  if (!hiss_) {
    hiss_ = new_hiss_filter();
  }
  voice_processing::filter_hiss(*hiss_, frame, speech_prob);
}

void ClassicNoiseStage::suppress(audio_engine::Frame& frame, NoiseMode mode,
                                 const audio_engine::NoiseInput& input) {
  if (classic_path(mode)) {
    background_speech(frame, input.mix_target);
  } else {
    drop_background_speech();
  }
  back_end_->suppress(frame, mode, input);
}

bool ClassicNoiseStage::denoiser_hears_voice() const {
  return dfn_vad() && back_end_->denoiser_hears_voice();
}

void ClassicNoiseStage::after_gate(audio_engine::Frame& frame, NoiseMode mode,
                                   const audio_engine::AfterGateInput& input) {
  audio_engine::AfterGateInput decided = input;
  // A quiet speaker raised far by the gain: a little of the dry low band keeps the voice from sounding
  // hollow.
  bool quiet = input.agc && input.gain > 2.0F && input.noise_known && input.noise_floor_db > -80.0F;
  // With the gain control on, a gain of 2.5 and a known floor of -70 dB, the mix is at least
  // mumble_quiet_mix(); a larger target from the caller stays.
  decided.mix_target = std::max(input.mix_target, quiet ? mumble_quiet_mix() : 0.0F);
  decided.quiet_mix_on = quiet;
  back_end_->after_gate(frame, mode, decided);
}

void ClassicNoiseStage::background_speech(audio_engine::Frame& frame, float mix_target) {
  const audio_engine::Frame dry = frame;
  audio_engine::Frame suppressed = frame;
  if (!suppressor_) {
    install_field_trials();
    suppressor_ = create_apm(false, false, false, true);
  }
  suppressor_->process_stream(suppressed.data(), suppressed.size(), static_cast<int>(audio_engine::kRate), 1);
  // Rises by at most 0.2 a frame and falls by at most 0.1: from 0 to a target of 1 takes five
  // frames, the way back ten.
  weight_ += std::clamp(mix_target - weight_, -0.1F, 0.2F);
  if (!mix_) {
    mix_.emplace(lowpass_2500_taps());
  }
  mix_filtered_difference(*mix_, dry, suppressed, weight_, frame);
  if (short_delay_.empty()) {
    short_delay_.assign(kShortDelay, 0);
  }
  // The queue starts with 18 zeros and is 18 long again after each sample, so a sample leaves 18
  // places later; with the 462 of the mix that makes 480 samples.
  for (auto& s : frame) {
    short_delay_.push_back(s);
    s = short_delay_.front();
    short_delay_.pop_front();
  }
}

void ClassicNoiseStage::drop_background_speech() {
  suppressor_.reset();
  weight_ = 0;
  mix_.reset();
  short_delay_.clear();
}

}  // namespace brelk::voice_processing
