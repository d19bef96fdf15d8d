// The capture chain's CPU per 10 ms frame on one stream, as a share of one core: with pass-through stages
// and with the voice processing (classic noise mode, echo canceller fed with a far end, automatic gain),
// beside the classic module alone (echo canceller, noise suppressor, gain control and high-pass in one
// module, with its far-end stream) as a real-time factor (target: at most 0.03). The reference in the
// same run is the capture feed alone: a 44.1 kHz stereo float microphone cut, mixed down and resampled.
// Usage: brelk_capture_chain_bench [seconds of audio]

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "base/runtime/clock.h"
#include "core/audio/capture_chain.h"
#include "core/audio/capture_feed.h"
#include "core/audio/engine_shared.h"
#include "core/audio/sample_convert.h"
#include "core/voice_processing/apm.h"
#include "core/voice_processing/voice_stages.h"

namespace {

using namespace brelk::audio_engine;

double thread_cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Speech with pauses: a 200 Hz voice with harmonics, on for 1.2 s, off for 0.8 s, over a quiet hiss.
std::vector<std::byte> microphone(int seconds, std::uint32_t rate, std::uint16_t channels) {
  std::vector<std::int16_t> pcm;
  std::uint32_t seed = 1;
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(seconds) * rate; ++i) {
    double t = static_cast<double>(i) / rate;
    bool talking = std::fmod(t, 2.0) < 1.2;
    double voice = 0;
    for (int h = 1; h <= 6; ++h) {
      voice += std::sin(2 * std::numbers::pi * 200 * h * t) / h;
    }
    seed = seed * 1664525 + 1013904223;
    double hiss = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.002;
    auto s = static_cast<std::int16_t>(32767 * ((talking ? 0.2 * voice : 0) + hiss));
    pcm.insert(pcm.end(), channels, s);
  }
  std::vector<std::byte> bytes(pcm.size() * sizeof(float));
  from_i16(brelk::audio::SampleFormat::f32, pcm, bytes);
  return bytes;
}

struct Run {
  double us_per_frame = 0;
  std::size_t frames = 0;
};

// A far end for the echo canceller: a quieter voice of its own.
Frame far_end(std::size_t index) {
  Frame frame{};
  for (std::size_t i = 0; i < frame.size(); ++i) {
    double t = static_cast<double>(index * frame.size() + i) / 48000.0;
    frame[i] = static_cast<std::int16_t>(6000 * std::sin(2 * std::numbers::pi * 170 * t) * std::sin(3.1 * t));
  }
  return frame;
}

enum class Stages { none, pass_through, voice_processing };

Run run(const std::vector<std::byte>& device, std::uint32_t rate, std::uint16_t channels, Stages stages) {
  auto given = stages == Stages::voice_processing
                   ? brelk::voice_processing::voice_processing_stages(pass_through_stages())
                   : pass_through_stages();
  EngineShared shared(brelk::rt::real_clock(), given);
  if (stages == Stages::voice_processing) {
    std::lock_guard lock(shared.settings_mutex);
    shared.voice_settings.noise = brelk::records::NoiseMode::classic;
    shared.voice_settings.echo = true;
    shared.voice_settings.agc = true;
  }
  Run result;
  auto feed = CaptureFeed::create(rate, channels, [&](Frame& frame) {
    if (stages != Stages::none) {
      {
        std::lock_guard lock(shared.echo_mutex);
        if (shared.echo_module) {
          shared.echo_module->process_reverse_stream(far_end(result.frames));
        }
      }
      process_capture_frame(shared, frame);
    }
    ++result.frames;
  });
  if (!feed) {
    std::fprintf(stderr, "%s\n", feed.error().chain_text().c_str());
    std::exit(1);
  }
  std::size_t period = static_cast<std::size_t>(rate / 100) * channels * sizeof(float);
  double start = thread_cpu_us();
  for (std::size_t at = 0; at + period <= device.size(); at += period) {
    feed->push(brelk::audio::SampleFormat::f32, std::span(device).subspan(at, period));
  }
  result.us_per_frame =
      (thread_cpu_us() - start) / static_cast<double>(std::max<std::size_t>(result.frames, 1));
  return result;
}

// The classic module alone on the same microphone frames, with its far-end stream.
double classic_module_us(const std::vector<Frame>& frames) {
  auto module = brelk::voice_processing::create_apm(true, true, true, true);
  double start = thread_cpu_us();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Frame far = far_end(i);
    Frame near = frames[i];
    module->process_reverse_stream(far.data(), far.size(), 48000, 1);
    module->set_stream_delay_ms(20);
    module->process_stream(near.data(), near.size(), 48000, 1);
  }
  return (thread_cpu_us() - start) / static_cast<double>(std::max<std::size_t>(frames.size(), 1));
}

std::vector<Frame> microphone_frames(int seconds) {
  std::vector<Frame> frames(static_cast<std::size_t>(seconds) * 100);
  std::uint32_t seed = 1;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
      double t = static_cast<double>(f * kFrameSamples + i) / 48000.0;
      seed = seed * 1664525 + 1013904223;
      double hiss = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.002;
      double voice = std::fmod(t, 2.0) < 1.2 ? 0.2 * std::sin(2 * std::numbers::pi * 200 * t) : 0.0;
      frames[f][i] = static_cast<std::int16_t>(32767 * (voice + hiss));
    }
  }
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  constexpr std::uint32_t kRateIn = 44100;
  constexpr std::uint16_t kChannels = 2;
  auto device = microphone(seconds, kRateIn, kChannels);
  Run feed_only = run(device, kRateIn, kChannels, Stages::none);
  Run with_chain = run(device, kRateIn, kChannels, Stages::pass_through);
  Run with_voice = run(device, kRateIn, kChannels, Stages::voice_processing);
  double chain_us = with_chain.us_per_frame - feed_only.us_per_frame;
  double voice_us = with_voice.us_per_frame - feed_only.us_per_frame;
  double classic_us = classic_module_us(microphone_frames(seconds));
  std::printf("capture chain (pass-through stages): %.1f us per 10 ms frame = %.2f%% of one core\n", chain_us,
              chain_us / 100.0);
  std::printf(
      "capture chain (voice processing, classic mode, echo, gain): %.1f us per frame = %.2f%% of one core\n",
      voice_us, voice_us / 100.0);
  std::printf(
      "classic module alone (echo, noise, gain, high-pass): %.1f us per frame = real-time factor %.3f "
      "(target <= 0.03)\n",
      classic_us, classic_us / 10000.0);
  std::printf("whole capture path with the feed:    %.1f us per frame = %.2f%% of one core\n",
              with_voice.us_per_frame, with_voice.us_per_frame / 100.0);
  std::printf("reference, capture feed alone (44.1 kHz stereo F32): %.1f us per frame = %.2f%% of one core\n",
              feed_only.us_per_frame, feed_only.us_per_frame / 100.0);
  std::printf("frames: %zu\n", with_voice.frames);
  return 0;
}
