// The capture chain's CPU per 10 ms frame on one stream, as a share of one core, with the processing
// stages that are given (pass-through until the voice processing lands). The reference in the same run
// is the capture feed alone: a 44.1 kHz stereo float microphone cut, mixed down and resampled.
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

Run run(const std::vector<std::byte>& device, std::uint32_t rate, std::uint16_t channels, bool chain) {
  EngineShared shared(brelk::rt::real_clock(), pass_through_stages());
  Run result;
  auto feed = CaptureFeed::create(rate, channels, [&](Frame& frame) {
    ++result.frames;
    if (chain) {
      process_capture_frame(shared, frame);
    }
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

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  constexpr std::uint32_t kRateIn = 44100;
  constexpr std::uint16_t kChannels = 2;
  auto device = microphone(seconds, kRateIn, kChannels);
  Run feed_only = run(device, kRateIn, kChannels, false);
  Run with_chain = run(device, kRateIn, kChannels, true);
  double chain_us = with_chain.us_per_frame - feed_only.us_per_frame;
  std::printf("capture chain (pass-through stages): %.1f us per 10 ms frame = %.2f%% of one core\n", chain_us,
              chain_us / 100.0);
  std::printf("whole capture path with the feed:    %.1f us per frame = %.2f%% of one core\n",
              with_chain.us_per_frame, with_chain.us_per_frame / 100.0);
  std::printf("reference, capture feed alone (44.1 kHz stereo F32): %.1f us per frame = %.2f%% of one core\n",
              feed_only.us_per_frame, feed_only.us_per_frame / 100.0);
  std::printf("frames: %zu\n", with_chain.frames);
  return 0;
}
