#pragma once

#include <memory>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "base/runtime/notify.h"
#include "core/voice/mic_diagnostics.h"
#include "core/voice/remote_audio.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::voice {

// Where a call plays the members' voices.
class CallPlayback {
 public:
  virtual ~CallPlayback() = default;
  // A new source of the playout; it leaves the mix when dropped.
  virtual std::shared_ptr<PlaybackSource> add_playback_source() = 0;
};

// What a call asks of this process's audio engine: the devices, the microphone's frames into the call,
// the members' voices into the output mixer, and the chimes.
class CallAudio : public CallPlayback {
 public:
  virtual rt::Task<Result<void>> acquire_output() = 0;
  virtual rt::Task<void> release_output() = 0;
  virtual rt::Task<Result<void>> acquire_microphone() = 0;
  virtual rt::Task<void> release_microphone() = 0;
  // Every processed 10 ms frame of the microphone goes into `track`; null stops it.
  virtual void set_call_source(std::shared_ptr<mediaroom::LocalAudioTrack> track,
                               std::shared_ptr<CallCounters> counters) = 0;
  virtual void play_join_leave_chime(bool join) = 0;
  // A UI tone of the engine (6 push-to-transmit on, 7 off, ...).
  virtual void play_ui_tone(std::uint8_t tone) = 0;
  // How long the microphone stays open after the push-to-transmit key comes up, as the user set it.
  virtual std::uint32_t ptt_release_ms() = 0;
  virtual void set_deafened(bool deafened) = 0;
  // The voice bitrate chosen in the settings, in bit/s.
  virtual int voice_bitrate() = 0;
  // Raised at every change of that choice, for as long as the caller keeps the signal.
  virtual std::shared_ptr<rt::Notify> watch_voice_bitrate() = 0;
  // The microphone path as the engine has it now: counters, settings, status and level.
  virtual MicReadings mic_readings() = 0;
};

}  // namespace brelk::voice
