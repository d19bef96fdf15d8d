#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "base/records/audio_status.h"
#include "base/runtime/async_mutex.h"
#include "base/runtime/clock.h"
#include "core/audio/blocking.h"
#include "core/audio/engine.h"

namespace brelk::audio_engine {

// Sends an event to every window.
using EmitEvent = std::function<void(std::string_view event, const nlohmann::json& payload)>;

// The microphone checks of the settings: the level test, hearing oneself, and a short recording played
// back. They count themselves in and out of the engine's devices like any other user, so a call keeps
// its devices. Level events (`brelk://mic-level`) run every 50 ms while anyone listens.
class MicChecks {
 public:
  MicChecks(std::shared_ptr<AudioEngine> engine, Blocking& blocking, rt::Clock& clock, rt::Executor executor,
            EmitEvent emit);

  // A `seq` not above the last accepted one changes nothing: a late switch-on cannot undo a switch-off.
  rt::Task<Result<records::AudioStatus>> mic_test(bool on, std::optional<std::uint64_t> seq);
  rt::Task<Result<records::AudioStatus>> mic_monitor(bool on, bool live, std::optional<std::uint64_t> seq);
  // Records min(secs, 15) s, plays it back; progress as `brelk://mic-record`.
  rt::Task<Result<void>> mic_record(std::uint32_t secs);
  void mic_record_stop();

  // Shared with the voice test: one recording at a time.
  bool try_start_recording() { return !recording_active_.exchange(true); }
  void end_recording() { recording_active_.store(false); }
  // A recording holds the flag; the listeners of the level events are counted.
  bool recording() const { return recording_active_.load(); }
  std::uint64_t level_listeners() const { return level_listeners_.load(); }
  void start_level_events();
  void stop_level_events();

 private:
  rt::Task<Result<void>> acquire(bool microphone);
  rt::Task<void> release(bool microphone);
  rt::Task<records::AudioStatus> status();
  rt::Task<void> run_level_emitter();
  rt::Task<Result<void>> record_and_play(std::uint32_t secs);

  std::shared_ptr<AudioEngine> engine_;
  Blocking& blocking_;
  rt::Clock& clock_;
  rt::Executor executor_;
  EmitEvent emit_;

  std::atomic<bool> recording_active_{false};
  std::atomic<bool> recording_stop_requested_{false};
  std::atomic<std::uint64_t> level_listeners_{0};
  std::atomic<bool> mic_test_active_{false};
  std::atomic<bool> monitor_active_{false};
  // Held for a whole level-test or monitor call, with the last `seq` each accepted.
  struct Seqs {
    std::uint64_t mic_test = 0;
    std::uint64_t monitor = 0;
  };
  rt::AsyncMutex<Seqs> mic_check_lock_;
};

}  // namespace brelk::audio_engine
