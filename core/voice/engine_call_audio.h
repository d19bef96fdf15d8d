#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/audio/blocking.h"
#include "core/audio/engine.h"
#include "core/voice/call_audio.h"

namespace brelk::voice {

// The call's sound through the process's audio engine; device work runs on `blocking`.
class EngineCallAudio final : public CallAudio {
 public:
  EngineCallAudio(std::shared_ptr<audio_engine::AudioEngine> engine, audio_engine::Blocking& blocking);

  rt::Task<Result<void>> acquire_output() override;
  rt::Task<void> release_output() override;
  rt::Task<Result<void>> acquire_microphone() override;
  rt::Task<void> release_microphone() override;
  void set_call_source(std::shared_ptr<mediaroom::LocalAudioTrack> track,
                       std::shared_ptr<CallCounters> counters) override;
  std::shared_ptr<PlaybackSource> add_playback_source() override;
  void play_join_leave_chime(bool join) override { engine_->play_join_leave_chime(join); }
  void play_ui_tone(std::uint8_t tone) override { (void)engine_->play_ui_tone(tone); }
  std::uint32_t ptt_release_ms() override { return engine_->audio_settings().ptt_release_ms; }
  void set_deafened(bool deafened) override { engine_->set_output_deafened(deafened); }
  int voice_bitrate() override;
  std::shared_ptr<rt::Notify> watch_voice_bitrate() override;
  MicReadings mic_readings() override {
    return {.counters = engine_->frame_counters(),
            .settings = engine_->audio_settings(),
            .status = engine_->audio_status(),
            .meter = engine_->mic_level()};
  }

 private:
  // The calls' signals; the engine's watch keeps its subscribers for its whole life, so it holds this
  // one list and the calls come and go in it.
  struct BitrateListeners {
    std::mutex mutex;
    std::vector<std::weak_ptr<rt::Notify>> signals;
  };

  std::shared_ptr<audio_engine::AudioEngine> engine_;
  audio_engine::Blocking& blocking_;
  std::shared_ptr<BitrateListeners> bitrate_listeners_ = std::make_shared<BitrateListeners>();
};

}  // namespace brelk::voice
