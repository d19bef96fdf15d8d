#pragma once

// Where a click is on its way from mouth to ear: the moment its onset crosses each hand-over of the
// call's sound (a device callback, the processed frame going into the call, the decoded frame going into
// the mixer, the render leaving for the device), stamped by wrappers of the engine's devices and of the
// call's audio, so the bench can say which part of the way holds it.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "core/audio/sample_convert.h"
#include "core/voice/call_audio.h"
#include "platform/audio/audio.h"

namespace brelk::bench {

using OnsetClock = std::chrono::steady_clock;

// The moments a signal rises out of silence: a sample above `detect` of full scale after at least
// `quiet_before` samples below a quarter of it. Each is dated from when its block passed by: a block
// that arrived (a recording) ends at that moment, one that leaves (a render) starts at it.
class Onsets {
 public:
  enum class Dating { arrived, leaving };

  Onsets(std::size_t rate, double detect, std::size_t quiet_before)
      : rate_(rate), detect_(detect), quiet_before_(quiet_before) {}

  // Interleaved samples; the first channel is the one listened to.
  void feed(std::span<const std::int16_t> samples, std::size_t channels, Dating dating) {
    const auto now = OnsetClock::now();
    const std::size_t frames = channels == 0 ? 0 : samples.size() / channels;
    for (std::size_t i = 0; i < frames; ++i) {
      const double level = std::abs(samples[i * channels]) / 32768.0;
      if (armed_ && level > detect_) {
        const double offset =
            dating == Dating::arrived ? -static_cast<double>(frames - i) : static_cast<double>(i);
        const auto at = now + std::chrono::duration_cast<OnsetClock::duration>(
                                  std::chrono::duration<double>(offset / static_cast<double>(rate_)));
        std::lock_guard lock(mutex_);
        at_.push_back(at);
        armed_ = false;
      }
      quiet_ = level > detect_ / 4 ? 0 : quiet_ + 1;
      armed_ = armed_ || quiet_ >= quiet_before_;
    }
  }

  std::vector<OnsetClock::time_point> taken() const {
    std::lock_guard lock(mutex_);
    return at_;
  }

 private:
  std::size_t rate_;
  double detect_;
  std::size_t quiet_before_;
  std::size_t quiet_ = 0;
  bool armed_ = false;  // after enough silence, waiting for the next rise
  mutable std::mutex mutex_;
  std::vector<OnsetClock::time_point> at_;
};

// The devices an engine opens, with the onsets of what its capture streams deliver and of what its
// playback streams are given to play.
class TimedDevices final : public audio::AudioDevices {
 public:
  TimedDevices(audio::AudioDevices& inner, Onsets& captured, Onsets& rendered)
      : inner_(inner), captured_(captured), rendered_(rendered) {}

  Result<audio::DeviceSnapshot> snapshot() override { return inner_.snapshot(); }
  audio::Subscription subscribe(std::function<void(const audio::DeviceEvent&)> on_event) override {
    return inner_.subscribe(std::move(on_event));
  }
  Result<std::unique_ptr<audio::CaptureStream>> open_capture(const audio::StreamOptions& options,
                                                             audio::CaptureCallbacks callbacks) override {
    callbacks.on_data = [this, on_data = std::move(callbacks.on_data)](const audio::SampleBlock& block) {
      stamp(captured_, block.format, block.bytes, block.channels, Onsets::Dating::arrived);
      on_data(block);
    };
    return inner_.open_capture(options, std::move(callbacks));
  }
  Result<std::unique_ptr<audio::PlaybackStream>> open_playback(const audio::StreamOptions& options,
                                                               audio::PlaybackCallbacks callbacks) override {
    callbacks.on_fill = [this,
                         on_fill = std::move(callbacks.on_fill)](const audio::MutableSampleBlock& block) {
      on_fill(block);
      stamp(rendered_, block.format, block.bytes, block.channels, Onsets::Dating::leaving);
    };
    return inner_.open_playback(options, std::move(callbacks));
  }
  Result<std::unique_ptr<audio::AppAudioCapture>> start_app_capture(
      const audio::AppAudioTarget& target, audio::AppAudioCallbacks callbacks) override {
    return inner_.start_app_capture(target, std::move(callbacks));
  }

 private:
  // On the stream's own thread; each stream has its own onsets, so one buffer per direction will do.
  void stamp(Onsets& onsets, audio::SampleFormat format, std::span<const std::byte> bytes,
             std::size_t channels, Onsets::Dating dating) {
    const std::size_t width = audio::bytes_per_sample(format);
    if (width == 0) {
      return;
    }
    auto& buffer = dating == Onsets::Dating::arrived ? capture_buffer_ : playback_buffer_;
    buffer.resize(bytes.size() / width);
    audio_engine::to_i16(format, bytes, buffer);
    onsets.feed(buffer, channels, dating);
  }

  audio::AudioDevices& inner_;
  Onsets& captured_;
  Onsets& rendered_;
  std::vector<std::int16_t> capture_buffer_;
  std::vector<std::int16_t> playback_buffer_;
};

// A call's audio, with the onsets of the processed frames it sends and of the decoded sound it plays.
class TimedCallAudio final : public voice::CallAudio {
 public:
  TimedCallAudio(std::shared_ptr<voice::CallAudio> inner, Onsets& sent, Onsets& received)
      : inner_(std::move(inner)), sent_(sent), received_(received) {}

  rt::Task<Result<void>> acquire_output() override { return inner_->acquire_output(); }
  rt::Task<void> release_output() override { return inner_->release_output(); }
  rt::Task<Result<void>> acquire_microphone() override { return inner_->acquire_microphone(); }
  rt::Task<void> release_microphone() override { return inner_->release_microphone(); }
  void set_call_source(std::shared_ptr<mediaroom::LocalAudioTrack> track,
                       std::shared_ptr<voice::CallCounters> counters) override {
    inner_->set_call_source(track ? std::make_shared<Track>(std::move(track), sent_) : nullptr,
                            std::move(counters));
  }
  std::shared_ptr<voice::PlaybackSource> add_playback_source() override {
    return std::make_shared<Playback>(inner_->add_playback_source(), received_);
  }
  void play_join_leave_chime(bool join) override { inner_->play_join_leave_chime(join); }
  void play_ui_tone(std::uint8_t tone) override { inner_->play_ui_tone(tone); }
  std::uint32_t ptt_release_ms() override { return inner_->ptt_release_ms(); }
  void set_deafened(bool deafened) override { inner_->set_deafened(deafened); }
  int voice_bitrate() override { return inner_->voice_bitrate(); }
  std::shared_ptr<rt::Notify> watch_voice_bitrate() override { return inner_->watch_voice_bitrate(); }
  voice::MicReadings mic_readings() override { return inner_->mic_readings(); }

 private:
  class Track final : public mediaroom::LocalAudioTrack {
   public:
    Track(std::shared_ptr<mediaroom::LocalAudioTrack> inner, Onsets& sent)
        : inner_(std::move(inner)), sent_(sent) {}
    std::string sid() const override { return inner_->sid(); }
    Result<void> push(const mediaroom::AudioFrame& frame) override {
      sent_.feed(frame.samples, static_cast<std::size_t>(frame.channels), Onsets::Dating::arrived);
      return inner_->push(frame);
    }

   private:
    std::shared_ptr<mediaroom::LocalAudioTrack> inner_;
    Onsets& sent_;
  };

  class Playback final : public voice::PlaybackSource {
   public:
    Playback(std::shared_ptr<voice::PlaybackSource> inner, Onsets& received)
        : inner_(std::move(inner)), received_(received) {}
    void push(std::span<const std::int16_t> samples) override {
      received_.feed(samples, 1, Onsets::Dating::arrived);
      inner_->push(samples);
    }
    std::uint64_t inserted_samples() const override { return inner_->inserted_samples(); }

   private:
    std::shared_ptr<voice::PlaybackSource> inner_;
    Onsets& received_;
  };

  std::shared_ptr<voice::CallAudio> inner_;
  Onsets& sent_;
  Onsets& received_;
};

}  // namespace brelk::bench
