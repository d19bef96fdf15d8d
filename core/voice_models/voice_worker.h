#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/audio/frame.h"
#include "core/voice_models/denoise_messages.h"
#include "core/voice_models/presence_stage.h"

// The capture side of the denoise thread: sends each frame's reference copy, collects the processed
// chunks by absolute sample position and, eight frames later, blends the processed audio of that frame
// into the chain's frame. It never waits on the thread: a missing output only means a dry frame.
namespace brelk::voice_models {

// The thread behind the worker; the voice worker only asks whether it has ended.
class DenoiseThread {
 public:
  virtual ~DenoiseThread() = default;
  virtual bool ended() const = 0;
};

struct VoiceWorkerTuning {
  float mumble_strength = 1.0F;  // background-speech suppression factor, 0..1
  float mumble_presence = 1.0F;  // the quiet mix's high-band gain, 1..1.25
};

class VoiceWorker {
 public:
  // `thread` is null when the denoise thread could not be started.
  VoiceWorker(std::shared_ptr<DenoiseLink> link, std::unique_ptr<DenoiseThread> thread,
              VoiceWorkerTuning tuning);
  ~VoiceWorker();
  VoiceWorker(const VoiceWorker&) = delete;
  VoiceWorker& operator=(const VoiceWorker&) = delete;

  void process_voice_frame(const audio_engine::Frame& reference, std::uint8_t kind, float mix_target,
                           float gain, audio_engine::Frame& frame);
  // Files one result; true and the frame index for an end marker.
  std::pair<bool, std::uint64_t> receive_result(const DenoiseResult& result);

  // Written by the chain before each standard-mode call, and after every frame.
  float gate_before = 1.0F;
  float gate_after = 1.0F;
  bool quiet_mix_on = false;
  audio_engine::Frame last_output{};

  std::uint64_t late_frames() const { return late_frames_; }
  std::uint64_t dropped_requests() const { return dropped_requests_; }
  // Frames queued for the thread that it has not ended yet.
  std::uint64_t backlog() const {
    std::uint64_t ended = link_->shared.ended.load();  // first: `queued` read later is never below it
    return link_->shared.queued.load() - ended;
  }
  std::uint8_t kind() const { return kind_; }
  std::uint64_t generation() const { return generation_; }
  const DenoiseShared& shared() const { return link_->shared; }

 private:
  static constexpr std::size_t kRing = 16384;

  void change_kind(std::uint8_t kind, float gain);
  void offer(const audio_engine::Frame& reference, std::uint8_t kind);
  void blend_weight(std::uint8_t kind, float mix_target, float gain, bool available, std::uint64_t read,
                    const audio_engine::Frame& frame, std::span<const float, kFrame> dry_in,
                    std::span<const float, kFrame> wet_in);

  std::shared_ptr<DenoiseLink> link_;
  std::unique_ptr<DenoiseThread> thread_;
  VoiceWorkerTuning tuning_;
  std::unique_ptr<std::array<float, kRing>> output_ring_;
  std::unique_ptr<std::array<std::uint64_t, kRing>> output_tags_;
  std::unique_ptr<std::array<float, kRing>> input_ring_;
  std::uint32_t speech_hold_ = 0;
  bool in_speech_ = false;
  std::uint64_t frame_index_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t generation_start_ = 0;
  std::array<float, 128> probabilities_{};
  std::array<Biquad, 4> band_filters_;
  double energy_in_ = 0;
  double energy_out_ = 0;
  double cross_energy_ = 0;
  std::uint32_t active_frames_ = 0;
  PresenceStage presence_stage_;
  std::uint64_t late_frames_ = 0;
  std::uint64_t dropped_requests_ = 0;
  float wet_ = 0;
  float mix_ = 0;
  float gain_ = 1.0F;
  float tail_delta_ = 0;
  std::uint32_t consecutive_late_ = 0;
  bool was_wet_ = false;
  std::uint8_t kind_ = kNoNetwork;
};

}  // namespace brelk::voice_models
