#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/records/audio_status.h"
#include "base/records/settings_args.h"
#include "base/runtime/clock.h"
#include "core/audio/capture_chain_state.h"
#include "core/audio/echo_memory.h"
#include "core/audio/mic_mode_memory.h"
#include "core/audio/playback_mixer.h"
#include "core/audio/stages.h"

namespace brelk::audio_engine {

// Where the chain hands each finished frame during a call. A failure with an empty message is the kind
// the chain counts; others are dropped.
class CallAudioSource {
 public:
  virtual ~CallAudioSource() = default;
  virtual Result<void> push_frame(const Frame& frame) = 0;
};

// A few seconds of processed microphone sound for the recording check.
struct MicRecording {
  std::vector<std::int16_t> samples;
  std::size_t target = 0;
};

// The voice test's recording: the microphone as it enters the chain and as it leaves it, the latter
// `processing_delay` samples later.
struct VoiceTestCapture {
  std::vector<std::int16_t> raw;
  std::vector<std::int16_t> processed;
  records::AudioSettings settings;
  std::size_t target = 0;
  std::size_t processing_delay = 0;
};

// Re-openings asked for by the device threads and the capture chain, run by the engine's re-open thread.
class ReopenRequests {
 public:
  struct Asked {
    bool input = false;
    bool output = false;
  };
  void request(bool input);
  // The requests since the last call; nothing once `stop` is requested.
  std::optional<Asked> wait(std::stop_token stop);

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  Asked asked_;
};

// What the capture side and the playback side share with the device threads. Every member has its own
// lock or is atomic; nested locks follow one order: chain, then settings; after the chain lock is
// released, each of the others alone.
struct EngineShared {
  EngineShared(rt::Clock& clock, std::shared_ptr<ProcessingStages> stages);

  rt::Clock& clock;
  std::shared_ptr<ProcessingStages> stages;

  PlaybackMixer mixer;

  mutable std::mutex settings_mutex;
  records::AudioSettings voice_settings;

  std::mutex chain_mutex;
  CaptureChainState chain;

  mutable std::mutex meter_mutex;
  records::MicMeter meter;
  std::mutex peak_mutex;
  float held_peak_db = -100;
  rt::Clock::TimePoint held_peak_at{};

  std::mutex call_mutex;
  std::shared_ptr<CallAudioSource> call_source;

  std::mutex output_limiter_mutex;
  std::unique_ptr<PlaybackLimiter> output_limiter;
  std::mutex monitor_limiter_mutex;
  std::unique_ptr<PlaybackLimiter> monitor_limiter;

  // The echo canceller: how the module in the slot was built (its lock is taken before the slot's), the
  // slot shared with the renderer, and the measurement that decides whether this output echoes.
  struct EchoModuleState {
    bool configured = false;
    bool high_pass = false;
    bool headphone = false;
  };
  struct EchoMeasurement {
    std::uint64_t warmup_frames = 1000;
    std::uint64_t last_reverse_count = 0;
    std::uint32_t far_end_countdown = 0;
    std::uint32_t far_end_quiet_frames = 0;
    float prev_level_db = -100;
    std::uint32_t measured_frames = 0;
    std::uint32_t loud_frames = 0;
    std::uint32_t cancelled_frames = 0;
  };
  std::mutex echo_config_mutex;
  EchoModuleState echo_config;
  std::mutex echo_mutex;
  std::unique_ptr<EchoModule> echo_module;
  std::mutex echo_measure_mutex;
  EchoMeasurement echo_measure;
  std::atomic<bool> echo_bypass{false};  // headphone mode: the canceller starts gently
  std::atomic<bool> leave_headphone_mode{false};

  // The per-device memories of the process's engine.
  MicModeMemory mic_memory;
  EchoMemory echo_memory;

  mutable std::mutex output_name_mutex;
  std::string current_output_name;
  std::atomic<bool> output_is_headphones{false};
  std::atomic<bool> output_deafened{false};
  std::atomic<float> playback_level_db{-100};
  std::atomic<std::uint32_t> playback_activity_bits{0};
  std::atomic<std::int32_t> playback_hold_frames{0};
  std::atomic<std::uint64_t> reverse_active_frames{0};
  std::atomic<std::uint64_t> rendered_frames{0};
  std::atomic<std::uint64_t> output_delay_ms{10};

  std::array<std::atomic<std::uint64_t>, 128> capture_time_buckets{};
  std::atomic<std::uint64_t> capture_max_us{0};
  std::atomic<std::uint64_t> frames_in{0};
  std::atomic<std::uint64_t> frames_sent{0};
  std::atomic<std::uint64_t> push_failures{0};
  std::atomic<std::uint64_t> gated_frames{0};
  // Speech frames (p >= 0.85) that went through the echo stage, and those the canceller lowered by more
  // than 10 dB.
  std::atomic<std::uint64_t> echo_speech_frames{0};
  std::atomic<std::uint64_t> echo_lowered_frames{0};

  mutable std::mutex heard_mutex;
  std::optional<rt::Clock::TimePoint> last_heard_at;
  mutable std::mutex speech_mutex;
  std::optional<rt::Clock::TimePoint> last_speech_at;
  mutable std::mutex opened_mutex;
  std::optional<rt::Clock::TimePoint> opened_at;

  std::atomic<bool> monitor_on{false};
  std::atomic<bool> monitor_live{false};
  std::mutex monitor_mutex;
  std::deque<std::int16_t> monitor_queue;

  std::mutex recorder_mutex;
  std::optional<MicRecording> mic_recorder;

  std::mutex voice_test_mutex;
  std::optional<VoiceTestCapture> voice_test_capture;
  std::atomic<std::uint32_t> test_playback_count{0};

  mutable std::mutex input_name_mutex;
  std::string input_device_name;
  std::atomic<std::uint32_t> input_band_hz{0};
  std::atomic<bool> input_raw{false};
  // The raw-mode trial: armed by a narrow-band verdict, requested when due (the next opening takes it),
  // refused after a running raw capture failed.
  std::atomic<bool> raw_probe_pending{false};
  std::atomic<bool> raw_probe_requested{false};
  std::atomic<bool> raw_refused{false};
  std::mutex raw_probe_mutex;
  std::string raw_probe_device;

  ReopenRequests reopen;
};

// Copies of the guarded settings.
records::AudioSettings settings_of(const EngineShared& shared);

// The raw-mode policy, unless `BRELK_MIC_RAW` ("auto", "on" or "off") forces one.
records::Policy effective_raw_policy(records::Policy setting);
bool raw_policy_forced();

}  // namespace brelk::audio_engine
