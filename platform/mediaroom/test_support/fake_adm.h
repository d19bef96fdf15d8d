/*
 * Stands in for a real audio device so that a test can decide each answer and read back each
 * request. Before a call the test sets the public fields that script the device lists, effects and
 * refusals; the overrides answer from them and note what was asked. Audio flows two ways: `record`
 * hands a frame to the track last set, and each playout source collects what is pushed into it.
 * One lock covers the reference count, the track and the source list.
 */
#pragma once

// Test support: a device module with scripted devices and effects that keeps what it was asked and
// what was played into it.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/mediaroom/adm/adm_proxy.h"

namespace brelk::mediaroom::testing {

class FakeAdm final : public AdmProxy {
 public:
  struct Played final : PlayoutSource {
    void push(std::span<const std::int16_t> samples) override {
      std::lock_guard lock(mutex);
      // The parameter hides the field of the same name, so `this->` is needed to append to the
      // collected samples.
      this->samples.insert(this->samples.end(), samples.begin(), samples.end());
    }
    std::uint64_t inserted_samples() const override { return inserted.load(); }
    // Not advanced by `push`: it stays at 0 until a test stores the number that `inserted_samples`
    // should report.
    std::atomic<std::uint64_t> inserted{0};
    std::mutex mutex;
    std::vector<std::int16_t> samples;
  };

  bool acquire_platform_adm() override {
    std::lock_guard lock(mutex_);
    if (!acquirable) {
      return false;
    }
    ++refs_;
    // Counts granted requests only; a refused one returns earlier and leaves both counters as they
    // were.
    ++acquisitions;
    return true;
  }
  void release_platform_adm() override {
    std::lock_guard lock(mutex_);
    --refs_;
    ++releases;
  }
  int platform_adm_ref_count() const override {
    std::lock_guard lock(mutex_);
    return refs_;
  }
  bool enable_recording(bool on) override {
    recording = on;
    return true;
  }
  bool enable_playout(bool on) override {
    playout = on;
    return true;
  }
  std::vector<std::string> recording_devices() override { return mics; }
  std::vector<std::string> playout_devices() override { return speakers; }
  Result<void> select_recording_device(std::size_t index) override {
    if (refuse_selection) {
      return fail("device busy");
    }
    selected_mic = index;
    return {};
  }
  Result<void> select_playout_device(std::size_t index) override {
    if (refuse_selection) {
      return fail("device busy");
    }
    selected_speaker = index;
    return {};
  }
  bool builtin_available(BuiltinEffect effect) override { return offered.contains(effect); }
  bool set_builtin(BuiltinEffect effect, bool on) override {
    // Noted before the answer is decided, so refused switches appear in the list too, in call
    // order.
    switched.emplace_back(effect, on);
    return !refused.contains(effect);
  }
  void set_recording_track(std::shared_ptr<LocalAudioTrack> track) override {
    std::lock_guard lock(mutex_);
    track_ = std::move(track);
  }
  std::shared_ptr<PlayoutSource> add_playout_source() override {
    auto source = std::make_shared<Played>();
    std::lock_guard lock(mutex_);
    // The list shares ownership, so a test can still read the samples after the caller has dropped
    // its source.
    sources_.push_back(source);
    return source;
  }

  // The microphone's next 10 ms, as a recording device would deliver it; false with no track.
  bool record(const AudioFrame& frame) {
    // The track is copied under the lock and pushed to after it is released. The mutex is not
    // recursive, so a push that came back into this device while it was held would deadlock.
    std::shared_ptr<LocalAudioTrack> track;
    {
      std::lock_guard lock(mutex_);
      track = track_;
    }
    if (!track) {
      return false;
    }
    (void)track->push(frame);
    return true;
  }
  bool has_track() const {
    std::lock_guard lock(mutex_);
    return track_ != nullptr;
  }
  std::vector<std::shared_ptr<Played>> played_sources() const {
    std::lock_guard lock(mutex_);
    return sources_;
  }

  bool acquirable = true;
  bool refuse_selection = false;
  std::vector<std::string> mics{"Built-in Microphone"};
  std::vector<std::string> speakers{"Built-in Speakers"};
  std::set<BuiltinEffect> offered{};
  std::set<BuiltinEffect> refused{};
  std::vector<std::pair<BuiltinEffect, bool>> switched{};
  // Empty until a selection is accepted. The index is stored as given, without a check against the
  // device list.
  std::optional<std::size_t> selected_mic{};
  std::optional<std::size_t> selected_speaker{};
  bool recording = false;
  bool playout = false;
  int acquisitions = 0;
  int releases = 0;

 private:
  mutable std::mutex mutex_;
  int refs_ = 0;
  std::shared_ptr<LocalAudioTrack> track_;
  std::vector<std::shared_ptr<Played>> sources_;
};

}  // namespace brelk::mediaroom::testing
