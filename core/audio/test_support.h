#pragma once

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/env/env.h"
#include "base/runtime/clock.h"
#include "base/runtime/executor.h"
#include "core/audio/engine.h"
#include "core/audio/sample_convert.h"
#include "core/audio/stages.h"
#include "core/audio/wav.h"
#include "platform/audio/fake_audio_devices.h"

// An engine on the scripted sound server, driven a period at a time in virtual time.
namespace brelk::audio_engine::testing {

inline audio::DeviceInfo device(std::string id, std::string name, audio::Direction direction,
                                audio::StreamConfig config, std::string kind = "unknown") {
  audio::DeviceInfo d;
  d.id = std::move(id);
  d.name = std::move(name);
  d.direction = direction;
  d.kind = std::move(kind);
  d.default_config = config;
  return d;
}

// Every frame pushed into the call.
class RecordingCallSource final : public CallAudioSource {
 public:
  Result<void> push_frame(const Frame& frame) override {
    std::lock_guard lock(mutex);
    frames.push_back(frame);
    return {};
  }
  std::mutex mutex;
  std::vector<Frame> frames;
};

// One 10 ms period of a sine in the stream's format, continuing the phase of the last one.
class SineSource {
 public:
  SineSource(audio::StreamConfig config, double hz, double amplitude)
      : config_(config), hz_(hz), amplitude_(amplitude) {}
  std::vector<std::byte> period(bool silent = false) {
    std::vector<std::int16_t> pcm;
    for (std::size_t i = 0; i < config_.period_frames(); ++i, ++n_) {
      double v = silent ? 0 : amplitude_ * std::sin(2 * std::numbers::pi * hz_ * n_ / config_.rate);
      pcm.insert(pcm.end(), config_.channels, static_cast<std::int16_t>(v * 32767));
    }
    std::vector<std::byte> bytes(config_.period_bytes());
    from_i16(config_.format, pcm, bytes);
    return bytes;
  }

 private:
  audio::StreamConfig config_;
  double hz_;
  double amplitude_;
  std::uint64_t n_ = 0;
};

// Writes `samples` as a WAV file for the bench microphone; returns the path.
inline std::string write_wav_file(const std::filesystem::path& path,
                                  const std::vector<std::int16_t>& samples) {
  const auto bytes = encode_wav(samples);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// The bench microphone plays `file`, and no raw-mode trial re-opens the microphone, which would start the
// recording anew.
inline env::ScopedSource bench_mic_environment(std::string file) {
  return env::ScopedSource([file = std::move(file)](std::string_view name) -> std::optional<std::string> {
    if (name == "BRELK_BENCH_MIC") {
      return file;
    }
    if (name == "BRELK_MIC_RAW") {
      return "off";
    }
    return std::nullopt;
  });
}

// Keeps what a task returned, for tests that spawn it and move time until it ends.
template <class T>
rt::Task<void> store(std::optional<T>* out, rt::Task<T> task) {
  *out = co_await std::move(task);
}

// Frames the capture chain has finished (each is timed once, at its very end).
inline std::uint64_t frames_done(AudioEngine& engine) {
  std::uint64_t n = 0;
  for (const auto& bucket : engine.shared().capture_time_buckets) {
    n += bucket.load();
  }
  return n;
}

// Moves `clock` on one frame at a time and waits (in real time: the bench feed runs on a thread of its own)
// until the chain has finished the frame the bench feed delivered, and a suppression thread the frame
// went to has finished it too: stepping faster than that thread would make it late, which only a
// machine too slow for real time does. False when either did not come.
inline bool step_bench(AudioEngine& engine, rt::VirtualClock& clock, std::size_t frames) {
  using namespace std::chrono_literals;
  for (std::size_t n = 0; n < frames; ++n) {
    std::uint64_t before = frames_done(engine);
    clock.advance(10ms);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (frames_done(engine) == before || engine.noise_backlog() > 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::yield();
    }
  }
  return true;
}

// The pass-through stages with a noise stage of the test's own, counting the model preloads asked for.
class StagesWithNoise final : public ProcessingStages {
 public:
  explicit StagesWithNoise(std::function<std::unique_ptr<NoiseStage>()> make_noise)
      : make_noise_(std::move(make_noise)) {}
  std::unique_ptr<SpeechDetector> speech_detector() override { return base_->speech_detector(); }
  std::unique_ptr<EchoModule> echo_module(const EchoModuleConfig& config) override {
    return base_->echo_module(config);
  }
  std::unique_ptr<EchoBypassStage> echo_bypass() override { return base_->echo_bypass(); }
  std::unique_ptr<BandMeter> mic_band_meter() override { return base_->mic_band_meter(); }
  std::unique_ptr<NoiseStage> noise_stage() override { return make_noise_(); }
  std::unique_ptr<GainStage> gain_stage() override { return base_->gain_stage(); }
  std::unique_ptr<PlaybackLimiter> playback_limiter() override { return base_->playback_limiter(); }
  void preload_speech_model() override { ++speech_preloads; }
  void preload_denoiser_model() override { ++denoiser_preloads; }

  int speech_preloads = 0;
  int denoiser_preloads = 0;

 private:
  std::function<std::unique_ptr<NoiseStage>()> make_noise_;
  std::shared_ptr<ProcessingStages> base_ = pass_through_stages();
};

struct FakeHost {
  audio::StreamConfig mic_config{44100, 2, audio::SampleFormat::f32};
  audio::StreamConfig out_config{48000, 2, audio::SampleFormat::i16};
  audio::FakeAudioDevices devices;
  rt::VirtualClock clock;
  std::shared_ptr<AudioEngine> engine;

  FakeHost() {
    devices.set_devices(
        {{device("usb-mic", "USB Mic", audio::Direction::input, mic_config, "microphone"),
          device("speakers.monitor", "Monitor of Speakers", audio::Direction::input, out_config)},
         {device("speakers", "Speakers", audio::Direction::output, out_config, "speaker"),
          device("arctis", "Arctis Nova 7", audio::Direction::output, out_config, "speaker")},
         "usb-mic",
         "speakers"});
    engine = std::make_shared<AudioEngine>(devices, clock, pass_through_stages());
  }
};

}  // namespace brelk::audio_engine::testing
