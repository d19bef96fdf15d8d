#pragma once

#include <atomic>
#include <memory>

#include "core/audio/blocking.h"
#include "core/audio/engine.h"
#include "core/people/tasks/task_bodies.h"

namespace brelk::app {

// The call sounds on the audio engine: the output opened on its blocking workers, the tones synthesised
// at the ring volume.
class EngineCallSounds final : public people::CallSounds {
 public:
  EngineCallSounds(std::shared_ptr<audio_engine::AudioEngine> engine, audio_engine::Blocking& blocking,
                   std::shared_ptr<const std::atomic<std::uint32_t>> ring_volume)
      : engine_(std::move(engine)), blocking_(blocking), ring_volume_(std::move(ring_volume)) {}

  rt::Task<Result<void>> acquire_output() override;
  rt::Task<void> release_output() override;
  void play(people::CallTone tone) override;
  std::uint64_t frames_out() const override;

 private:
  std::shared_ptr<audio_engine::AudioEngine> engine_;
  audio_engine::Blocking& blocking_;
  std::shared_ptr<const std::atomic<std::uint32_t>> ring_volume_;
};

// The watcher's track subscriptions through the voice session's media room.
class VoiceCallMedia final : public people::CallMedia {
 public:
  void set_participant_subscribed(state::VoiceSessionHandle& voice, const std::string& identity,
                                  bool subscribed) override;
};

}  // namespace brelk::app
