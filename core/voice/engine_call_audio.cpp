/*
 * Connects a call to the audio engine in both directions. Microphone frames go through a source
 * object into the published track, and each member's received voice goes through a mixer source of
 * its own. Taking and releasing devices is handed to the blocking runner and awaited, so the
 * calling task is suspended meanwhile. Changes of the bitrate setting are passed on to waiting
 * calls through a list shared with the engine's subscription.
 */
#include "core/voice/engine_call_audio.h"

#include "core/voice/sent_frames.h"

namespace brelk::voice {

namespace {

// The microphone's processed frames into the call's voice track.
class TrackSource final : public audio_engine::CallAudioSource {
 public:
  TrackSource(std::shared_ptr<mediaroom::LocalAudioTrack> track, std::shared_ptr<CallCounters> counters)
      : track_(std::move(track)), counters_(std::move(counters)) {}
  // Copies the frame into a mono audio frame, as the engine's buffer is only borrowed for the
  // call.
  Result<void> push_frame(const audio_engine::Frame& frame) override {
    return send_counted(
        *track_, mediaroom::AudioFrame{.samples = {frame.begin(), frame.end()}, .channels = 1}, *counters_);
  }

 private:
  std::shared_ptr<mediaroom::LocalAudioTrack> track_;
  std::shared_ptr<CallCounters> counters_;
};

// A member's voice in the output mixer, for as long as its reader holds it.
class MixerSource final : public PlaybackSource {
 public:
  // The handle is made from engine_, so engine_ has to stay declared ahead of it. Holding the
  // engine also keeps the mixer alive until the destructor has removed the source.
  explicit MixerSource(std::shared_ptr<audio_engine::AudioEngine> engine)
      : engine_(std::move(engine)), handle_(engine_->shared().mixer.add_source(false)) {}
  ~MixerSource() override { engine_->shared().mixer.remove_source(handle_); }
  void push(std::span<const std::int16_t> samples) override {
    engine_->shared().mixer.push(handle_, samples);
  }
  std::uint64_t inserted_samples() const override {
    return audio_engine::PlaybackMixer::inserted_samples(handle_);
  }

 private:
  std::shared_ptr<audio_engine::AudioEngine> engine_;
  audio_engine::PlaybackSourceHandle handle_;
};

}  // namespace

EngineCallAudio::EngineCallAudio(std::shared_ptr<audio_engine::AudioEngine> engine,
                                 audio_engine::Blocking& blocking)
    : engine_(std::move(engine)), blocking_(blocking) {
  // The callback owns the listener list and not this object, so it may still run after this object
  // is gone. Each change wakes the live signals and drops the expired ones in the same pass.
  engine_->bitrate_watch().subscribe([listeners = bitrate_listeners_](records::VoiceBitrate) {
    std::lock_guard lock(listeners->mutex);
    std::erase_if(listeners->signals, [](const std::weak_ptr<rt::Notify>& weak) {
      auto signal = weak.lock();
      if (signal) {
        signal->notify();
      }
      return !signal;
    });
  });
}

// The list keeps only a weak reference, so the caller must hold the returned signal for as long as
// it wants to be woken.
std::shared_ptr<rt::Notify> EngineCallAudio::watch_voice_bitrate() {
  auto signal = std::make_shared<rt::Notify>();
  std::lock_guard lock(bitrate_listeners_->mutex);
  bitrate_listeners_->signals.push_back(signal);
  return signal;
}

rt::Task<Result<void>> EngineCallAudio::acquire_output() {
  Result<void> result;
  // The references stay valid because the result lives in this coroutine's frame, which waits here
  // until the work is done.
  co_await blocking_.run([&] { result = engine_->acquire_output(); });
  co_return result;
}

// The work captures nothing that owns: g++ 12 destroys an argument inside a co_await twice, and a captured
// shared owner would be released twice with it. This object lives while its own task runs.
rt::Task<void> EngineCallAudio::release_output() {
  co_await blocking_.run([this] { engine_->release_output(); });
}

rt::Task<Result<void>> EngineCallAudio::acquire_microphone() {
  Result<void> result;
  co_await blocking_.run([&] { result = engine_->acquire_microphone(); });
  co_return result;
}

rt::Task<void> EngineCallAudio::release_microphone() {
  co_await blocking_.run([this] { engine_->release_microphone(); });
}

void EngineCallAudio::set_call_source(std::shared_ptr<mediaroom::LocalAudioTrack> track,
                                      std::shared_ptr<CallCounters> counters) {
  // A null track detaches the call from the microphone.
  engine_->set_call_audio_source(track ? std::make_shared<TrackSource>(std::move(track), std::move(counters))
                                       : nullptr);
}

std::shared_ptr<PlaybackSource> EngineCallAudio::add_playback_source() {
  return std::make_shared<MixerSource>(engine_);
}

// The setting is in kbit/s and the track wants bit/s: 64 becomes 64000.
int EngineCallAudio::voice_bitrate() {
  return static_cast<int>(records::bitrate_kbps(engine_->bitrate_watch().current())) * 1000;
}

}  // namespace brelk::voice
