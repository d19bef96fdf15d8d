#include "core/voice_models/model_noise_stage.h"

#include <array>

namespace brelk::voice_models {

using records::NoiseMode;

std::uint8_t worker_kind(NoiseMode mode) {
  switch (mode) {
    case NoiseMode::standard:
      return kKindMumbleRnnoise;
    case NoiseMode::light:
      return kKindRnnoise;
    case NoiseMode::balanced:
      return kKindNsnet2;
    case NoiseMode::ai:
      return kKindDpdfnet2;
    default:
      return kNoNetwork;
  }
}

ModelNoiseStage::ModelNoiseStage(std::unique_ptr<VoiceWorker> worker, std::unique_ptr<DfnDenoiser> dfn)
    : worker_(std::move(worker)), dfn_(std::move(dfn)) {}

void ModelNoiseStage::process(audio_engine::Frame& frame, NoiseMode mode,
                              const audio_engine::Frame& reference, float mix_target, float /*speech_prob*/) {
  if (mode == NoiseMode::strong) {
    std::array<float, kFrame> samples{};
    for (std::size_t i = 0; i < kFrame; ++i) {
      samples[i] = static_cast<float>(frame[i]) / 32768.0F;
    }
    dfn_->denoise_frame(samples, DfnDenoiser::Mode::strong);
    for (std::size_t i = 0; i < kFrame; ++i) {
      frame[i] = audio_engine::round_to_i16(samples[i] * 32768.0F);
    }
    worker_->process_voice_frame(reference, kNoNetwork, 0.0F, 1.0F, frame);
    return;
  }
  if (dfn_->status() != DfnStatus::off) {
    std::array<float, kFrame> unused{};
    dfn_->denoise_frame(unused, DfnDenoiser::Mode::leave);
  }
  std::uint8_t kind = worker_kind(mode);
  bool passes = mode == NoiseMode::off;
  worker_->process_voice_frame(reference, kind, passes ? 0.0F : mix_target, 1.0F, frame);
}

audio_engine::NoiseFigures ModelNoiseStage::figures(NoiseMode mode) const {
  const bool worker_mode = worker_kind(mode) != kNoNetwork;
  return {.mean_us = worker_mode ? static_cast<double>(worker_->shared().mean_us.load()) : dfn_->mean_us(),
          .late = worker_->late_frames(),
          .dropped = worker_->dropped_requests()};
}

std::string ModelNoiseStage::status(NoiseMode mode) const {
  static constexpr const char* kNames[] = {"mumble-rnnoise", "rnnoise", "nsnet2", "dpdfnet2"};
  switch (mode) {
    case NoiseMode::off:
      return "off";
    case NoiseMode::classic:
      return "webrtc";
    case NoiseMode::strong:
      return dfn_status_text(dfn_->status());
    default:
      break;
  }
  std::uint8_t kind = worker_->kind();
  if (kind == kNoNetwork) {
    return "webrtc";
  }
  const DenoiseShared& shared = worker_->shared();
  std::uint64_t generation = worker_->generation();
  if (shared.failed.load() == generation) {
    return "webrtc-failed";
  }
  if (shared.slow.load() == generation) {
    return "webrtc-slow";
  }
  if (shared.produced.load() == generation) {
    return kNames[kind];
  }
  return "loading";
}

}  // namespace brelk::voice_models
