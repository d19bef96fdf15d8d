#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/records/audio_status.h"
#include "base/records/settings_args.h"
#include "base/runtime/clock.h"
#include "base/runtime/thread_name.h"
#include "core/audio/echo_memory.h"
#include "core/audio/engine_shared.h"
#include "core/audio/frame_counters.h"
#include "core/audio/mic_mode_memory.h"
#include "core/audio/playback_mixer.h"
#include "core/audio/stages.h"
#include "platform/audio/audio.h"

namespace brelk::audio_engine {

// The voice bitrate the call sends; subscribers hear of every change, never of the same value again.
class BitrateWatch {
 public:
  records::VoiceBitrate current() const;
  // True when the value changed (and the subscribers were told).
  bool send(records::VoiceBitrate bitrate);
  void subscribe(std::function<void(records::VoiceBitrate)> on_change);

 private:
  mutable std::mutex mutex_;
  records::VoiceBitrate value_ = records::VoiceBitrate::kbps64;
  std::vector<std::function<void(records::VoiceBitrate)>> subscribers_;
};

// The one object through which the program uses sound devices. Users of the microphone and of the output
// count themselves in and out: the first opens the device, the last closes it. Every operation may talk
// to the sound server and block: call it on a blocking worker or a thread of its own, never on the
// window thread or an async worker (except the reads marked as such).
class AudioEngine : public std::enable_shared_from_this<AudioEngine> {
 public:
  AudioEngine(audio::AudioDevices& devices, rt::Clock& clock, std::shared_ptr<ProcessingStages> stages);
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  Result<void> acquire_microphone();
  void release_microphone();
  Result<void> acquire_output();
  void release_output();
  std::uint64_t microphone_users() const { return mic_users_.load(); }
  std::uint64_t output_users() const { return output_users_.load(); }

  // Stores the settings and re-opens what a change of device or raw mode needs.
  void apply_engine_settings(const records::AudioSettings& settings);
  void restart_microphone_if_open();
  // The folder of the per-device memories (`audio-mic.json`, `audio-echo.json`), read now and written
  // from now on.
  void load_audio_state(const std::filesystem::path& folder);
  MicModeMemory& mic_memory() { return shared_->mic_memory; }
  EchoMemory& echo_memory() { return shared_->echo_memory; }

  Result<records::AudioDeviceList> list_audio_devices();

  // Reads that never touch a device; safe on any thread.
  records::AudioSettings audio_settings() const;
  records::AudioStatus audio_status() const;
  records::MicMeter mic_level() const;
  FrameCounters frame_counters() const;
  // Frames of the open microphone a suppression thread still has to finish (0 when none runs).
  std::uint64_t noise_backlog() const;
  bool spoke_within(std::chrono::milliseconds within) const;
  std::string microphone_permission() const;  // "denied", "missing", "silent" or "ok"
  BitrateWatch& bitrate_watch() { return bitrate_; }

  void set_call_audio_source(std::shared_ptr<CallAudioSource> source);
  // Plays a finished 48 kHz mono buffer once when an output is open; drops it otherwise.
  void play_pcm(std::vector<std::int16_t> samples);
  void set_output_deafened(bool deafened) { shared_->output_deafened.store(deafened); }

  // UI tone 0..10 and the join or leave chime, while voice sounds are on; any other tone number is refused.
  bool play_ui_tone(std::uint8_t tone);
  void play_join_leave_chime(bool join);
  void set_voice_sounds(bool on) { voice_sounds_on_.store(on); }

  // The microphone monitor: the processed microphone on the user's own output; `live` keeps the call
  // hearing the user.
  void set_mic_monitor(bool on, bool live);
  // The recording check's buffer: min(seconds, 15) s (1 s for 0) of processed sound.
  void start_mic_recording(std::uint32_t seconds);
  std::optional<std::vector<std::int16_t>> take_mic_recording();
  void clear_mic_recording();
  std::optional<float> mic_recording_progress();

  EngineShared& shared() { return *shared_; }

  // The sound server's overflows of the open microphone and underflows of the open output, since each
  // was opened (0 for a side not open on a device).
  struct DeviceGlitches {
    std::uint64_t capture_overflows = 0;
    std::uint64_t playback_underflows = 0;
  };
  DeviceGlitches device_glitches() const;

 private:
  class Reopener;
  struct InputSlot;
  struct OutputSlot;

  Result<void> start_microphone();
  // `BRELK_BENCH_MIC`: a recording in place of the microphone (open lock held).
  Result<void> open_bench_microphone(const std::string& bench_path, bool trial);
  Result<void> start_output();
  // `BRELK_BENCH_SPEAKER`: the playback mix into a WAV file in place of an output (open lock held).
  Result<void> open_speaker_bench(const std::string& path);
  // `trial`: this opening tries raw mode for the band analysis.
  bool want_raw_mode(bool trial);
  void close_microphone_if_unused();
  void close_output_if_unused();
  void restart_output_if_open();
  void request_reopen(bool input);
  // A raw capture failed while running: no opening uses raw mode until `inputRaw` changes.
  void reopen_microphone_plain();

  audio::AudioDevices& devices_;
  std::shared_ptr<EngineShared> shared_;
  BitrateWatch bitrate_;

  mutable std::mutex input_mutex_;
  std::unique_ptr<InputSlot> input_;
  mutable std::mutex output_mutex_;
  std::unique_ptr<OutputSlot> output_;
  mutable std::mutex status_mutex_;
  records::AudioStatus device_status_;

  std::atomic<std::uint64_t> mic_users_{0};
  std::atomic<std::uint64_t> output_users_{0};
  // The last re-open of that side failed: the next device that appears is tried.
  std::atomic<bool> input_waiting_{false};
  std::atomic<bool> output_waiting_{false};
  // The last opening of that side took the system default because the chosen device was missing: the
  // next device that appears is tried too.
  std::atomic<bool> input_on_default_{false};
  std::atomic<bool> output_on_default_{false};
  std::mutex open_lock_;         // one microphone opening at a time; taken before any other engine lock
  std::mutex output_open_lock_;  // the same for the output

  std::atomic<bool> voice_sounds_on_{true};
  std::optional<rt::Clock::TimePoint> bench_epoch_;  // the first bench opening; under `open_lock_`
  std::unique_ptr<Reopener> reopener_;
};

}  // namespace brelk::audio_engine
