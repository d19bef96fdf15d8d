/*
 * Routes each microphone frame through the network its noise mode calls for. suppress runs the
 * voice worker for the modes other than standard and then, where needed, the DeepFilterNet
 * denoiser; after_gate runs the worker for standard mode, so the worker gets one call per frame
 * when both steps are made in the same mode. figures and status report from the worker or the
 * denoiser, depending on the mode.
 */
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

void ModelNoiseStage::suppress(audio_engine::Frame& frame, NoiseMode mode,
                               const audio_engine::NoiseInput& input) {
  if (mode != NoiseMode::standard) {
    // Classic has no worker network but still passes on its mix target and gain. Off and strong
    // also have none, and get a mix of 0 and a gain of 1.
    bool network = worker_kind(mode) != kNoNetwork || mode == NoiseMode::classic;
    worker_->process_voice_frame(input.reference, worker_kind(mode), network ? input.mix_target : 0.0F,
                                 network ? input.gain : 1.0F, frame);
  }
  // After a switch from strong to, say, light, the denoiser is not off yet, so the frame still
  // goes to it in leave mode.
  if (mode != NoiseMode::strong && dfn_->status() == DfnStatus::off) {
    return;
  }
  std::array<float, kFrame> samples{};
  // 16-bit samples become floats from -1 to just under 1, and are scaled back and rounded after
  // the denoiser has worked on them in place.
  for (std::size_t i = 0; i < kFrame; ++i) {
    samples[i] = static_cast<float>(frame[i]) / 32768.0F;
  }
  dfn_->high_snr = input.high_snr;
  dfn_->denoise_frame(samples,
                      mode == NoiseMode::strong ? DfnDenoiser::Mode::strong : DfnDenoiser::Mode::leave);
  for (std::size_t i = 0; i < kFrame; ++i) {
    frame[i] = audio_engine::round_to_i16(samples[i] * 32768.0F);
  }
}

void ModelNoiseStage::after_gate(audio_engine::Frame& frame, NoiseMode mode,
                                 const audio_engine::AfterGateInput& input) {
  if (mode != NoiseMode::standard) {
    return;
  }
  // Set before the call so that the worker has this frame's gate gains when it processes it.
  worker_->gate_before = input.gate_before;
  worker_->gate_after = input.gate_after;
  worker_->quiet_mix_on = input.quiet_mix_on;
  worker_->process_voice_frame(input.reference, kKindMumbleRnnoise, input.mix_target, input.gain, frame);
}

audio_engine::NoiseFigures ModelNoiseStage::figures(NoiseMode mode) const {
  const bool worker_mode = worker_kind(mode) != kNoNetwork;
  // Only the mean time depends on the mode; the late, dropped and backlog counts are the worker's
  // even in strong mode.
  return {.mean_us = worker_mode ? static_cast<double>(worker_->shared().mean_us.load()) : dfn_->mean_us(),
          .late = worker_->late_frames(),
          .dropped = worker_->dropped_requests(),
          .backlog = worker_->backlog()};
}

std::string ModelNoiseStage::status(NoiseMode mode) const {
  // Indexed by worker kind, so the order must follow the kKind constants.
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
  // From here the answer follows the network the worker holds, not the mode asked about: until a
  // frame has been processed in the new mode, the text still describes the earlier kind.
  std::uint8_t kind = worker_->kind();
  if (kind == kNoNetwork) {
    return "webrtc";
  }
  const DenoiseShared& shared = worker_->shared();
  std::uint64_t generation = worker_->generation();
  // The marks hold a generation, so one left by an earlier network does not match. Failed and slow
  // are tested before produced, so a network that gave output and then fell behind reads as slow.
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
