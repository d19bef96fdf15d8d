#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "core/audio/stages.h"
#include "core/voice_models/inference_engine.h"
#include "core/voice_models/model_slot.h"
#include "core/voice_models/rnnoise.h"

// Speech detection: a voice-activity network at 16 kHz on 32 ms blocks, with RNNoise's speech estimate
// while the network is not loaded, failed or switched off.
namespace brelk::voice_models {

using SpeechModelSlot = ModelSlot<Plan>;

// The slot of the speech model embedded as base64 text of a gzip stream of an ONNX file (inputs [1, 576]
// and [2, 1, 128], outputs [1, 1] and [2, 1, 128]). Without embedded text the load fails.
std::shared_ptr<SpeechModelSlot> speech_model_slot(std::shared_ptr<InferenceEngine> engine,
                                                   std::optional<std::string> embedded_base64);

class SpeechVad final : public audio_engine::SpeechDetector {
 public:
  // `rnnoise_only`: BRELK_VAD is "rnnoise"; the model is then neither loaded nor run.
  SpeechVad(std::shared_ptr<SpeechModelSlot> slot, bool rnnoise_only);

  audio_engine::SpeechProbability detect(const audio_engine::Frame& frame) override;

  // The status's "silero" (the model gives the probabilities) or "rnnoise".
  bool model_serves() const { return has_result_ && !failed_ && !rnnoise_only_; }
  std::string_view name() const override { return model_serves() ? "silero" : "rnnoise"; }

 private:
  float fallback(const audio_engine::Frame& frame);
  void feed(const audio_engine::Frame& frame);
  std::optional<float> run_model(const std::shared_ptr<const Plan>& plan);

  std::shared_ptr<SpeechModelSlot> slot_;
  std::unique_ptr<Rnnoise> rnnoise_;
  std::deque<float> queue_;
  std::array<float, 64> context_{};
  std::array<float, 256> state_{};
  std::array<float, 128> ring_{};
  std::uint64_t sample_count_ = 0;
  std::array<float, 127> taps_{};
  float probability_ = 0;
  float peak_hold_ = 0;
  bool has_result_ = false;
  bool failed_ = false;
  bool rnnoise_only_;
  float fallback_probability_ = 0;
  std::unique_ptr<RunState> run_state_;
};

}  // namespace brelk::voice_models
