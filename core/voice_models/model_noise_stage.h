#pragma once

#include <memory>
#include <string>

#include "core/audio/stages.h"
#include "core/voice_models/dfn_denoiser.h"
#include "core/voice_models/voice_worker.h"

// The noise stage of the network modes for one microphone opening: the worker modes through the voice
// worker and its denoise thread, the strong mode through the DeepFilterNet denoiser on this thread.
// Classic mode's suppressor is the audio processing module's, run elsewhere; here it only keeps the
// worker's clock and fade.
namespace brelk::voice_models {

// The worker kind of a noise mode, or no network.
std::uint8_t worker_kind(records::NoiseMode mode);

class ModelNoiseStage final : public audio_engine::NoiseStage {
 public:
  ModelNoiseStage(std::unique_ptr<VoiceWorker> worker, std::unique_ptr<DfnDenoiser> dfn);

  void filter_hiss(audio_engine::Frame&, records::NoiseMode, float) override {}
  // Every mode but standard through the voice worker (its network, or none), then the strong mode's
  // denoiser, which also takes one leaving call when the mode has left strong.
  void suppress(audio_engine::Frame& frame, records::NoiseMode mode,
                const audio_engine::NoiseInput& input) override;
  bool denoiser_hears_voice() const override { return dfn_->level() >= 0.5F; }
  // The standard mode's worker, with the gate's gains and the quiet mix.
  void after_gate(audio_engine::Frame& frame, records::NoiseMode mode,
                  const audio_engine::AfterGateInput& input) override;
  // The worker fades from the chain's last output when its network comes or goes.
  void leaving(const audio_engine::Frame& frame) override { worker_->last_output = frame; }

  // The status's `denoise` string for the mode.
  std::string status(records::NoiseMode mode) const override;
  audio_engine::NoiseFigures figures(records::NoiseMode mode) const override;

  VoiceWorker& worker() { return *worker_; }
  DfnDenoiser& dfn() { return *dfn_; }

 private:
  std::unique_ptr<VoiceWorker> worker_;
  std::unique_ptr<DfnDenoiser> dfn_;
};

}  // namespace brelk::voice_models
