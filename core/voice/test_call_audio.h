/*
 * Acquire and release calls move counters up and down, so a test can check that a call gave back
 * what it took, while chimes, tones and played samples pile up in lists in order of arrival. The
 * lists and the call's track are guarded by the engine's mutex, single values are mostly atomics,
 * and each playback source has a mutex of its own.
 */
#pragma once

// Test support: an audio engine double for calls. It hands the test the call's microphone track and
// records what reaches each playback source.

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "core/voice/call_audio.h"

namespace brelk::voice::testing {

class FakeCallAudio final : public CallAudio {
 public:
  struct Played final : PlaybackSource {
    std::function<void(std::span<const std::int16_t>)> tap;
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    // The tap runs before the lock is taken, so it may itself lock this source to read its
    // samples; the frame being pushed isn't among them yet.
    void push(std::span<const std::int16_t> pushed) override {
      if (tap) {
        tap(pushed);
      }
      std::lock_guard lock(mutex);
      samples.insert(samples.end(), pushed.begin(), pushed.end());
    }
    std::uint64_t inserted_samples() const override { return inserted.load(); }
    // What the test says the mix inserted.
    std::atomic<std::uint64_t> inserted{0};
  };

  rt::Task<Result<void>> acquire_output() override {
    ++outputs;
    co_return Result<void>{};
  }
  rt::Task<void> release_output() override {
    --outputs;
    co_return;
  }
  rt::Task<Result<void>> acquire_microphone() override {
    if (!microphone_works) {
      // A refused acquire leaves the count unchanged, so it needs no matching release.
      co_return fail("no microphone");
    }
    ++microphones;
    co_return Result<void>{};
  }
  rt::Task<void> release_microphone() override {
    --microphones;
    co_return;
  }
  // Keeps the track for track() to hand out; the counters are ignored.
  void set_call_source(std::shared_ptr<mediaroom::LocalAudioTrack> track,
                       std::shared_ptr<CallCounters>) override {
    std::lock_guard lock(mutex);
    call_track = std::move(track);
  }
  std::shared_ptr<PlaybackSource> add_playback_source() override {
    auto source = std::make_shared<Played>();
    // Each source gets its own copy of the tap, so one set later reaches only sources added after
    // it.
    source->tap = tap;
    std::lock_guard lock(mutex);
    // The shared pointer kept here lets a test read the samples after the call has dropped its
    // source.
    sources.push_back(source);
    return source;
  }
  void play_join_leave_chime(bool join) override {
    std::lock_guard lock(mutex);
    chimes.push_back(join);
  }
  void play_ui_tone(std::uint8_t tone) override {
    std::lock_guard lock(mutex);
    tones.push_back(tone);
  }
  std::uint32_t ptt_release_ms() override { return release_ms; }
  std::vector<std::uint8_t> tones_played() {
    std::lock_guard lock(mutex);
    return tones;
  }
  // The parameter hides the field of the same name, hence `this->`.
  void set_deafened(bool deafened) override { this->deafened = deafened; }
  int voice_bitrate() override { return bitrate.load(); }
  std::shared_ptr<rt::Notify> watch_voice_bitrate() override {
    std::lock_guard lock(mutex);
    return bitrate_changed;
  }
  // What the settings would do: a new choice, and the signal.
  void choose_bitrate(int bits_per_second) {
    // Stored before the signal, so a waiter that wakes reads the new bitrate.
    bitrate.store(bits_per_second);
    bitrate_changed->notify();
  }
  MicReadings mic_readings() override {
    std::lock_guard lock(mutex);
    return readings;
  }

  // Copied out under `mutex`, so a test that changes it during a call must hold that lock.
  MicReadings readings{};
  std::atomic<int> bitrate{96'000};
  std::shared_ptr<rt::Notify> bitrate_changed = std::make_shared<rt::Notify>();
  std::shared_ptr<mediaroom::LocalAudioTrack> track() {
    std::lock_guard lock(mutex);
    return call_track;
  }
  std::vector<bool> chimes_played() {
    std::lock_guard lock(mutex);
    return chimes;
  }

  // A plain bool read without a lock, so set it before anything can ask for the microphone.
  bool microphone_works = true;
  std::atomic<int> outputs{0};
  std::atomic<int> microphones{0};
  std::atomic<bool> deafened{false};
  // Called with every played frame, on the reader's thread; set before the call.
  std::function<void(std::span<const std::int16_t>)> tap{};
  std::mutex mutex;
  std::shared_ptr<mediaroom::LocalAudioTrack> call_track;
  std::vector<std::shared_ptr<Played>> sources;
  std::vector<bool> chimes;
  std::vector<std::uint8_t> tones;
  std::atomic<std::uint32_t> release_ms{150};
};

}  // namespace brelk::voice::testing
