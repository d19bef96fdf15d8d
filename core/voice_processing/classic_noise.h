#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "core/audio/stages.h"
#include "core/voice_processing/apm.h"
#include "core/voice_processing/difference_mix.h"
#include "core/voice_processing/voice_hiss.h"

namespace brelk::voice_processing {

// The noise stages of the classic processing for one microphone opening, in the modes from standard to
// ai: the hiss filter, then the background-speech stage (the noise-suppression-only module blended into
// the low band by the mix weight, which follows the speech decision's target) and a short delay that
// keeps the path aligned. The back end given (the voice worker and the denoisers) runs after it in every
// mode; after the gate it gets the standard mode's quiet mix, and the strong mode's voice evidence counts
// unless `BRELK_DFN_VAD` is off.
class ClassicNoiseStage final : public audio_engine::NoiseStage {
 public:
  explicit ClassicNoiseStage(std::unique_ptr<audio_engine::NoiseStage> back_end);

  void filter_hiss(audio_engine::Frame& frame, records::NoiseMode mode, float speech_prob) override;
  void suppress(audio_engine::Frame& frame, records::NoiseMode mode,
                const audio_engine::NoiseInput& input) override;
  bool denoiser_hears_voice() const override;
  void after_gate(audio_engine::Frame& frame, records::NoiseMode mode,
                  const audio_engine::AfterGateInput& input) override;
  void leaving(const audio_engine::Frame& frame) override { back_end_->leaving(frame); }
  // The back end's: the classic suppressor keeps no figures.
  audio_engine::NoiseFigures figures(records::NoiseMode mode) const override {
    return back_end_->figures(mode);
  }
  std::string status(records::NoiseMode mode) const override { return back_end_->status(mode); }

  float mix_weight() const { return weight_; }

  static constexpr std::size_t kShortDelay = 18;

 private:
  void background_speech(audio_engine::Frame& frame, float mix_target);
  void drop_background_speech();

  std::unique_ptr<audio_engine::NoiseStage> back_end_;
  std::unique_ptr<HissFilter> hiss_;
  std::unique_ptr<AudioProcessingModule> suppressor_;
  std::optional<DifferenceMix> mix_;
  float weight_ = 0;
  std::deque<std::int16_t> short_delay_;
};

}  // namespace brelk::voice_processing
