#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <vector>

#include "app/audio/program_stages.h"
#include "core/audio/test_support.h"

// A recording of a voice in a noisy room played through the program's whole capture chain by the bench
// microphone, in each noise mode, and what reaches the call measured.
namespace brelk::app {
namespace {

using audio_engine::Frame;
using audio_engine::kFrameSamples;
using records::NoiseMode;

constexpr std::size_t kFrames = 800;  // 8 s

// Speech from 1 to 3 s and from 5 to 7 s, steady noise all along.
bool speaking(std::size_t frame) {
  return (frame >= 100 && frame < 300) || (frame >= 500 && frame < 700);
}

std::vector<std::int16_t> noisy_speech(double noise_rms) {
  std::vector<std::int16_t> out(kFrames * kFrameSamples);
  std::uint32_t state = 1;
  for (std::size_t n = 0; n < out.size(); ++n) {
    state = state * 1664525U + 1013904223U;
    double noise =
        (static_cast<double>(state >> 8) / static_cast<double>(1U << 23) - 1.0) * noise_rms * std::sqrt(3.0);
    double voice = 0;
    if (speaking(n / kFrameSamples)) {
      double t = static_cast<double>(n) / 48000.0;
      double phase =
          150.0 * t + 30.0 / (2 * std::numbers::pi * 0.7) * (1 - std::cos(2 * std::numbers::pi * 0.7 * t));
      for (int h = 1; 210.0 * h < 6000.0; ++h) {
        voice += std::sin(2 * std::numbers::pi * h * phase + h) / std::sqrt(static_cast<double>(h));
      }
      voice *= (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 4.0 * t)) * 0.08;
    }
    out[n] = static_cast<std::int16_t>(std::clamp((voice + noise) * 32768.0, -32768.0, 32767.0));
  }
  return out;
}

std::string recording_file(double noise_rms) {
  auto path = std::filesystem::path(::testing::TempDir()) /
              ("noisy-speech-" + std::to_string(static_cast<int>(noise_rms * 10000)) + ".wav");
  return audio_engine::testing::write_wav_file(path, noisy_speech(noise_rms));
}

double level_db(const std::vector<Frame>& frames, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t f = from; f < to; ++f) {
    for (auto s : frames[f]) {
      sum += static_cast<double>(s) * s;
    }
  }
  double rms = std::sqrt(sum / static_cast<double>((to - from) * kFrameSamples));
  return rms < 1 ? -100 : 20 * std::log10(rms / 32768.0);
}

struct Measured {
  double noise_db = 0;   // the pause between the phrases, well after the first one
  double speech_db = 0;  // the second phrase
  std::string denoise;
  std::vector<Frame> frames;
};

// The bench microphone through the program's stages in `mode`, without the gate and the gain, so what
// changes the sound is the noise suppression alone.
Measured run_mode(NoiseMode mode, const std::string& file) {
  const auto env = audio_engine::testing::bench_mic_environment(file);
  audio_engine::testing::FakeHost host;
  auto engine =
      std::make_shared<audio_engine::AudioEngine>(host.devices, host.clock, program_processing_stages());
  records::AudioSettings settings;
  settings.noise = mode;
  settings.vad_enabled = false;
  settings.agc = false;
  settings.echo = false;
  engine->apply_engine_settings(settings);
  auto call = std::make_shared<audio_engine::testing::RecordingCallSource>();
  engine->set_call_audio_source(call);
  EXPECT_TRUE(engine->acquire_microphone());
  EXPECT_TRUE(audio_engine::testing::step_bench(*engine, host.clock, kFrames));
  Measured out;
  out.denoise = engine->audio_status().denoise;
  engine->release_microphone();
  std::lock_guard lock(call->mutex);
  EXPECT_EQ(call->frames.size(), kFrames);
  if (call->frames.size() == kFrames) {
    out.noise_db = level_db(call->frames, 350, 480);
    out.speech_db = level_db(call->frames, 520, 690);
  }
  out.frames = call->frames;
  return out;
}

TEST(BenchChain, EachSuppressorLowersTheNoiseAndKeepsTheVoice) {
  std::string file = recording_file(0.01);  // -40 dBFS of noise under a voice about 20 dB above it
  Measured off = run_mode(NoiseMode::off, file);
  EXPECT_NEAR(off.noise_db, -40.0, 1.0);
  struct Case {
    NoiseMode mode;
    const char* denoise;  // no NSNet2, DPDFNet2 or DeepFilterNet model is built in: their fallbacks run
  };
  for (auto [mode, denoise] :
       {Case{NoiseMode::classic, "webrtc"}, Case{NoiseMode::standard, "mumble-rnnoise"},
        Case{NoiseMode::light, "rnnoise"}, Case{NoiseMode::balanced, "webrtc-failed"},
        Case{NoiseMode::ai, "webrtc-failed"}, Case{NoiseMode::strong, "rnnoise-failed"}}) {
    Measured m = run_mode(mode, file);
    const auto name = records::EnumNames<NoiseMode>::names[static_cast<std::size_t>(mode)];
    std::printf("%s (%s): noise %.1f dB, speech %.1f dB; off: noise %.1f dB, speech %.1f dB\n",
                std::string(name).c_str(), m.denoise.c_str(), m.noise_db, m.speech_db, off.noise_db,
                off.speech_db);
    EXPECT_EQ(m.denoise, denoise) << name;
    EXPECT_LT(m.noise_db, off.noise_db - 15.0) << name;
    EXPECT_NEAR(m.speech_db, off.speech_db, 5.0) << name;
  }
}

// A clean voice (the noise 50 dB below it) is not touched by the strong mode: once the speech decision
// finds the signal-to-noise ratio high, the denoiser hands back its input, 30 ms late, bit for bit.
TEST(BenchChain, TheStrongModePassesACleanVoiceThroughDry) {
  std::string file = recording_file(0.0003);
  auto input = noisy_speech(0.0003);
  Measured strong = run_mode(NoiseMode::strong, file);
  ASSERT_EQ(strong.frames.size(), kFrames);
  constexpr std::size_t kLate = 3 * kFrameSamples;
  std::size_t differing = 0;
  for (std::size_t f = 500; f < 700; ++f) {
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
      differing += strong.frames[f][i] != input[f * kFrameSamples + i - kLate] ? 1 : 0;
    }
  }
  EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace brelk::app
