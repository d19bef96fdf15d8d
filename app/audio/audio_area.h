#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "app/commands/dispatcher.h"
#include "base/runtime/clock.h"
#include "core/audio/blocking.h"
#include "core/audio/engine.h"
#include "core/audio/mic_checks.h"
#include "core/audio/voice_tester.h"
#include "core/snapshot/publish.h"
#include "core/state/session_hooks.h"
#include "platform/audio/audio.h"
#include "platform/capture/capture_platform.h"

namespace brelk::app {

// The audio engine's part of the program: the one engine on the sound server, the microphone checks,
// the audio commands of the page and the engine's facts in the snapshot.
class AudioArea final : public snapshot::AudioView {
 public:
  AudioArea(audio::AudioDevices& devices, rt::Executor executor, rt::Clock& clock, state::ShellOutlet& shell);

  // The audio settings, status, device and check commands, test and raw sound, and the ring test; the
  // device list offers the screens and windows of `capture` too.
  Result<void> bind_commands(commands::CommandTable& table, capture::CapturePlatform& capture);

  snapshot::AudioFacts audio_facts() override;
  // At most 100; the volume of the call sounds.
  void set_ring_volume(std::uint32_t volume) { ring_volume_->store(std::min<std::uint32_t>(volume, 100)); }

  std::shared_ptr<audio_engine::AudioEngine> engine() const { return engine_; }
  const audio_engine::MicChecks& checks() const { return *checks_; }
  // The ring volume as the call sounds read it.
  std::shared_ptr<const std::atomic<std::uint32_t>> ring_volume() const { return ring_volume_; }
  // Where the engine's device work runs.
  audio_engine::Blocking& blocking() { return blocking_; }
  // The set-up step: where the engine keeps what it learns about the microphones.
  void load_audio_state(const std::filesystem::path& app_data) { engine_->load_audio_state(app_data); }

 private:
  rt::Executor executor_;
  rt::Clock& clock_;
  audio_engine::BlockingPool blocking_;
  std::shared_ptr<audio_engine::AudioEngine> engine_;
  std::shared_ptr<audio_engine::MicChecks> checks_;
  std::shared_ptr<audio_engine::VoiceTest> voice_test_;
  std::shared_ptr<std::atomic<std::uint32_t>> ring_volume_ = std::make_shared<std::atomic<std::uint32_t>>(80);
};

}  // namespace brelk::app
