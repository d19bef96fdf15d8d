#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/voice_models/denoise_thread.h"
#include "core/voice_models/dfn_pipeline.h"
#include "core/voice_models/dfn_denoiser.h"
#include "core/voice_models/inference_engine.h"
#include "core/voice_models/model_noise_stage.h"
#include "core/voice_models/speech_vad.h"
#include "core/voice_models/voice_model_backend.h"

// The process's model-based voice processing: the model slots, loaded at most once each, and the
// per-opening stages built on them.
namespace brelk::voice_models {

// The models carried in the program; each absent when it is not shipped, and its stage then falls back.
struct EmbeddedModels {
  std::optional<std::string> speech_base64;  // base64 lines of a gzip stream of the ONNX file
  EmbeddedVoiceModels voice;
  std::optional<Bytes> dfn_archive;  // tar.gz with enc.onnx, erb_dec.onnx, df_dec.onnx and config.ini
};

// What the environment's processing settings give the stages of one opening.
struct StageSettings {
  DenoiseWorkerOptions worker;
  DfnOptions dfn;
  bool vad_rnnoise_only = false;  // BRELK_VAD is "rnnoise"
};

class VoiceModels {
 public:
  // `dfn_thresholds`: the DeepFilterNet mask thresholds its one load builds the model with.
  VoiceModels(std::shared_ptr<InferenceEngine> engine, EmbeddedModels models, DfnThresholds dfn_thresholds);

  // Fresh for every microphone opening.
  std::unique_ptr<SpeechVad> speech_detector(const StageSettings& settings);
  std::unique_ptr<ModelNoiseStage> noise_stage(const StageSettings& settings);

  void preload_speech_model() { speech_slot_->preload(); }
  void preload_dfn_model() { dfn_slot_->preload(); }

  SpeechModelSlot& speech_slot() { return *speech_slot_; }
  DfnModelSlot& dfn_slot() { return *dfn_slot_; }

 private:
  std::shared_ptr<SpeechModelSlot> speech_slot_;
  std::shared_ptr<ModelSource> voice_source_;
  std::shared_ptr<DfnModelSlot> dfn_slot_;
  std::shared_ptr<FrameTimer> timer_;
};

// The program's set: OpenCV DNN and no shipped model, so every model stage runs its fallback.
std::shared_ptr<VoiceModels> program_voice_models(DfnThresholds dfn_thresholds);

}  // namespace brelk::voice_models
