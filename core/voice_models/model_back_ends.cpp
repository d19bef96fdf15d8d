/*
 * Presents the shared voice models as the audio chain's processing stages. Requests for a speech
 * detector, a noise stage or a preload go to VoiceModels, and the other stages come from one
 * pass-through object kept for the adapter's lifetime.
 */
#include "core/voice_models/model_back_ends.h"

namespace brelk::voice_models {
namespace {

using namespace audio_engine;

class ModelBackEnds final : public ProcessingStages {
 public:
  // The settings function must not be empty, since calling an empty std::function throws.
  ModelBackEnds(std::shared_ptr<VoiceModels> models, std::function<StageSettings()> settings)
      : models_(std::move(models)), settings_(std::move(settings)) {}

  // The settings are read anew for each stage made, so a change reaches the next detector or noise
  // stage and these calls do not touch those already handed out.
  std::unique_ptr<SpeechDetector> speech_detector() override { return models_->speech_detector(settings_()); }
  std::unique_ptr<NoiseStage> noise_stage() override { return models_->noise_stage(settings_()); }

  std::unique_ptr<EchoModule> echo_module(const EchoModuleConfig& config) override {
    return pass_through_->echo_module(config);
  }
  std::unique_ptr<EchoBypassStage> echo_bypass() override { return pass_through_->echo_bypass(); }
  std::unique_ptr<BandMeter> mic_band_meter() override { return pass_through_->mic_band_meter(); }
  std::unique_ptr<GainStage> gain_stage() override { return pass_through_->gain_stage(); }
  std::unique_ptr<PlaybackLimiter> playback_limiter() override { return pass_through_->playback_limiter(); }
  void preload_speech_model() override { models_->preload_speech_model(); }
  void preload_denoiser_model() override { models_->preload_dfn_model(); }

 private:
  std::shared_ptr<VoiceModels> models_;
  std::function<StageSettings()> settings_;
  std::shared_ptr<ProcessingStages> pass_through_ = pass_through_stages();
};

}  // namespace

std::shared_ptr<ProcessingStages> model_back_ends(std::shared_ptr<VoiceModels> models,
                                                  std::function<StageSettings()> settings) {
  return std::make_shared<ModelBackEnds>(std::move(models), std::move(settings));
}

}  // namespace brelk::voice_models
