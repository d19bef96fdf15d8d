/*
 * Runs the level test, the live monitor and the record-and-play check as coroutines over the
 * engine. Device calls go through `acquire` and `release`, and a check that fails halfway gives
 * back what it already took. The level test and the monitor take turns on one lock and drop stale
 * sequence numbers, while a recording is guarded by an atomic flag. All three share the listener
 * count, which keeps level events running until it falls to zero.
 */
#include "core/audio/mic_checks.h"

#include <algorithm>
#include <chrono>

#include "base/error/codes.h"
#include "base/records/audio_events.h"
#include "base/runtime/task.h"

namespace brelk::audio_engine {
namespace {

using namespace std::chrono_literals;

constexpr auto kLevelPeriod = 50ms;
// Paces both the wait for the recording and the playback progress, so a stop request is noticed at
// the next 100 ms step.
constexpr auto kRecordPoll = 100ms;

using records::MicRecordPhase;
using records::MicRecordProgress;

}  // namespace

MicChecks::MicChecks(std::shared_ptr<AudioEngine> engine, Blocking& blocking, rt::Clock& clock,
                     rt::Executor executor, EmitEvent emit)
    : engine_(std::move(engine)),
      blocking_(blocking),
      clock_(clock),
      executor_(std::move(executor)),
      emit_(std::move(emit)) {}

rt::Task<Result<void>> MicChecks::acquire(bool microphone) {
  Result<void> result;
  // The lambda writes to locals by reference, which works because they live in this coroutine's
  // frame until the awaited call is over.
  co_await blocking_.run(
      [&] { result = microphone ? engine_->acquire_microphone() : engine_->acquire_output(); });
  co_return result;
}

rt::Task<void> MicChecks::release(bool microphone) {
  co_await blocking_.run([&] { microphone ? engine_->release_microphone() : engine_->release_output(); });
}

rt::Task<records::AudioStatus> MicChecks::status() {
  co_return engine_->audio_status();
}

void MicChecks::start_level_events() {
  // Only the step from 0 to 1 starts an emitter; later listeners just raise the count that its
  // loop reads.
  if (level_listeners_.fetch_add(1) == 0) {
    rt::spawn(executor_, run_level_emitter(), "mic level events");
  }
}

void MicChecks::stop_level_events() {
  std::uint64_t seen = level_listeners_.load();
  // A failed exchange reloads `seen`, so the loop retries with the current count. Stopping at zero
  // matters: the count is unsigned, and a plain decrement there would wrap and keep the emitter
  // running.
  while (seen > 0 && !level_listeners_.compare_exchange_weak(seen, seen - 1)) {
  }
}

rt::Task<void> MicChecks::run_level_emitter() {
  while (level_listeners_.load() > 0) {
    records::emit_event<records::MicLevelEvent>(emit_, engine_->mic_level());
    co_await clock_.sleep_for(kLevelPeriod);
  }
  // The last event keeps the meter's other fields but shows silence and a closed microphone, so a
  // level display does not freeze at its last value.
  records::MicMeter idle = engine_->mic_level();
  idle.db = -100;
  idle.peak_db = -100;
  idle.speech = 0;
  idle.open = false;
  records::emit_event<records::MicLevelEvent>(emit_, idle);
}

rt::Task<Result<records::AudioStatus>> MicChecks::mic_test(bool on, std::optional<std::uint64_t> seq) {
  // Held across the awaits below, so the number check, the flag and the device switch act as one
  // step against other calls.
  auto seqs = co_await mic_check_lock_.lock();
  if (seq) {
    // After 8 was accepted, 8 and 5 only return the status. The stored number starts at 0, so the
    // first useful `seq` is 1; a call without one skips this check.
    if (*seq <= seqs->mic_test) {
      co_return co_await status();
    }
    seqs->mic_test = *seq;
  }
  if (on) {
    // The exchange makes a repeated switch-on harmless: the microphone is counted once however
    // often it is asked for.
    if (!mic_test_active_.exchange(true)) {
      if (auto acquired = co_await acquire(true); !acquired) {
        // Clears the flag so that a later switch-on tries the device again and a switch-off does
        // not release what was never acquired.
        mic_test_active_.store(false);
        co_return fail(acquired.error());
      }
      start_level_events();
    }
  } else if (mic_test_active_.exchange(false)) {
    co_await release(true);
    stop_level_events();
  }
  co_return co_await status();
}

rt::Task<Result<records::AudioStatus>> MicChecks::mic_monitor(bool on, bool live,
                                                              std::optional<std::uint64_t> seq) {
  auto seqs = co_await mic_check_lock_.lock();
  if (seq) {
    if (*seq <= seqs->monitor) {
      co_return co_await status();
    }
    seqs->monitor = *seq;
  }
  if (on && monitor_active_.load()) {
    // Already running: only the `live` setting changes, and the device and listener counts stay as
    // they are.
    engine_->set_mic_monitor(true, live);
  } else if (on) {
    monitor_active_.store(true);
    if (auto mic = co_await acquire(true); !mic) {
      monitor_active_.store(false);
      co_return fail(mic.error());
    }
    if (auto out = co_await acquire(false); !out) {
      // The microphone was already taken, so it has to be given back before the failure is
      // returned.
      co_await release(true);
      monitor_active_.store(false);
      co_return fail(out.error());
    }
    engine_->set_mic_monitor(true, live);
    start_level_events();
  } else if (monitor_active_.exchange(false)) {
    // The monitor is switched off while both devices are still held, then they are released in the
    // reverse order of taking.
    engine_->set_mic_monitor(false, false);
    co_await release(false);
    co_await release(true);
    stop_level_events();
  }
  co_return co_await status();
}

void MicChecks::mic_record_stop() {
  if (recording_active_.load()) {
    recording_stop_requested_.store(true);
  }
}

rt::Task<Result<void>> MicChecks::mic_record(std::uint32_t secs) {
  if (!try_start_recording()) {
    co_return fail(codes::recording_busy.make());
  }
  // Failures come back as a value, so the busy flag is cleared after them as well.
  auto result = co_await record_and_play(secs);
  end_recording();
  co_return result;
}

rt::Task<Result<void>> MicChecks::record_and_play(std::uint32_t secs) {
  // Drops a stop request left from an earlier holder of the recording flag; otherwise this
  // recording would end at its first poll.
  recording_stop_requested_.store(false);
  if (auto mic = co_await acquire(true); !mic) {
    co_return fail(mic.error());
  }
  if (auto out = co_await acquire(false); !out) {
    co_await release(true);
    co_return fail(out.error());
  }
  start_level_events();
  engine_->start_mic_recording(secs);
  // In 64 bits: `secs` near its maximum must not wrap the deadline into the past.
  auto deadline = clock_.now() + std::chrono::seconds(static_cast<std::uint64_t>(secs) + 4);

  std::optional<std::vector<std::int16_t>> recording;
  while (!recording) {
    co_await clock_.sleep_for(kRecordPoll);
    // Checked before the recording is fetched, so a stop discards even a finished one. It counts
    // as success, marked by `stopped`.
    if (recording_stop_requested_.exchange(false)) {
      stop_level_events();
      engine_->clear_mic_recording();
      co_await release(true);
      co_await release(false);
      records::emit_event<records::MicRecordEvent>(
          emit_, MicRecordProgress{.phase = MicRecordPhase::done, .progress = 1, .stopped = true});
      co_return Result<void>{};
    }
    recording = engine_->take_mic_recording();
    // The deadline counts only when nothing was fetched, so a recording that arrives late is still
    // played.
    if (!recording && clock_.now() > deadline) {
      stop_level_events();
      co_await release(true);
      engine_->clear_mic_recording();
      co_await release(false);
      records::emit_event<records::MicRecordEvent>(emit_, MicRecordProgress{.phase = MicRecordPhase::error});
      co_return fail(codes::mic_silent.make());
    }
    if (!recording) {
      records::emit_event<records::MicRecordEvent>(
          emit_, MicRecordProgress{.phase = MicRecordPhase::recording,
                                   .progress = engine_->mic_recording_progress().value_or(0)});
    }
  }

  stop_level_events();
  co_await release(true);
  // Taken before the samples are moved away below. For example, 72000 samples give 1500 ms.
  std::uint64_t ms = recording->size() * 1000 / kRate;
  records::emit_event<records::MicRecordEvent>(
      emit_, MicRecordProgress{.phase = MicRecordPhase::playing, .progress = 0, .ms = ms});
  engine_->play_pcm(std::move(*recording));
  auto started = clock_.now();
  auto elapsed_ms = [&] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - started).count());
  };
  // Waits 250 ms past the length before the output is released. For 1000 ms and exact 100 ms
  // steps, the wait goes on at 1200 and ends at 1300.
  while (elapsed_ms() <= ms + 250) {
    co_await clock_.sleep_for(kRecordPoll);
    if (recording_stop_requested_.exchange(false)) {
      // Leaves the wait early but still goes through the release and the final event below.
      break;
    }
    // The divisor is at least 1, so an empty recording does not divide by zero. The margin can
    // push the ratio above 1, for example 1200 / 1000, hence the cap when it is sent.
    const double played =
        static_cast<double>(elapsed_ms()) / static_cast<double>(std::max<std::uint64_t>(ms, 1));
    records::emit_event<records::MicRecordEvent>(
        emit_, MicRecordProgress{.phase = MicRecordPhase::playing, .progress = std::min(played, 1.0)});
  }
  co_await release(false);
  records::emit_event<records::MicRecordEvent>(
      emit_, MicRecordProgress{.phase = MicRecordPhase::done, .progress = 1});
  co_return Result<void>{};
}

}  // namespace brelk::audio_engine
