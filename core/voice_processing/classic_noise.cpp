#include "core/voice_processing/classic_noise.h"

#include <algorithm>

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

void ClassicNoiseStage::process(audio_engine::Frame& frame, NoiseMode mode,
                                const audio_engine::Frame& reference, float mix_target, float speech_prob) {
  if (classic_path(mode)) {
    if (!hiss_) {
      hiss_ = new_hiss_filter();
    }
    filter_hiss(*hiss_, frame, speech_prob);
    background_speech(frame, mix_target);
  } else {
    hiss_.reset();
    drop_background_speech();
  }
  back_end_->process(frame, mode, reference, mix_target, speech_prob);
}

void ClassicNoiseStage::background_speech(audio_engine::Frame& frame, float mix_target) {
  const audio_engine::Frame dry = frame;
  audio_engine::Frame suppressed = frame;
  if (!suppressor_) {
    install_field_trials();
    suppressor_ = create_apm(false, false, false, true);
  }
  suppressor_->process_stream(suppressed.data(), suppressed.size(), static_cast<int>(audio_engine::kRate), 1);
  weight_ += std::clamp(mix_target - weight_, -0.1F, 0.2F);
  if (!mix_) {
    mix_.emplace(lowpass_2500_taps());
  }
  mix_filtered_difference(*mix_, dry, suppressed, weight_, frame);
  if (short_delay_.empty()) {
    short_delay_.assign(kShortDelay, 0);
  }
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
