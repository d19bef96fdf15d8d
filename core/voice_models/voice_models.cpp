/*
 * Wires the voice models together: one engine serves the speech, enhancement and DFN models, and
 * the detectors and noise stages handed out share their slots and source. A model's loaded form is
 * thus reused, while each detector or stage is a separate object owned by the caller.
 */
#include "core/voice_models/voice_models.h"

#include "core/voice_models/dfn_loader.h"

namespace brelk::voice_models {

// The engine pointer is copied, not moved, because all three initialisers need it.
VoiceModels::VoiceModels(std::shared_ptr<InferenceEngine> engine, EmbeddedModels models,
                         DfnThresholds dfn_thresholds)
    : speech_slot_(speech_model_slot(engine, std::move(models.speech_base64))),
      voice_source_(voice_model_source(engine, std::move(models.voice))),
      dfn_slot_(dfn_model_slot(engine, std::move(models.dfn_archive), dfn_thresholds)),
      timer_(steady_frame_timer()) {}

std::unique_ptr<SpeechVad> VoiceModels::speech_detector(const StageSettings& settings) {
  return std::make_unique<SpeechVad>(speech_slot_, settings.vad_rnnoise_only);
}

std::unique_ptr<ModelNoiseStage> VoiceModels::noise_stage(const StageSettings& settings) {
  return std::make_unique<ModelNoiseStage>(start_denoise_worker(voice_source_, settings.worker),
                                           std::make_unique<DfnDenoiser>(dfn_slot_, timer_, settings.dfn));
}

std::shared_ptr<VoiceModels> program_voice_models(DfnThresholds dfn_thresholds) {
  return std::make_shared<VoiceModels>(opencv_engine(), EmbeddedModels{}, dfn_thresholds);
}

}  // namespace brelk::voice_models
