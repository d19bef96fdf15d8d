#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/audio/program_stages.h"
#include "base/log/test_temp_dir.h"
#include "core/audio/click_train.h"
#include "core/audio/processing_delay.h"
#include "core/audio/test_support.h"

// Clicks played through the capture chain by the bench microphone on the default settings: how late the
// call gets them with the program's stages, with the pass-through ones, and with each of the program's
// stages alone among pass-through ones.
namespace brelk::app {
namespace {

using audio_engine::Frame;
using audio_engine::kFrameSamples;
using audio_engine::processing_delay;
using audio_engine::ProcessingStages;
using audio_engine::testing::ClickTrain;
using audio_engine::testing::kClickLength;
using records::NoiseMode;

constexpr std::size_t kLookAhead = 2880;
// Each WebRTC module on the voice's way delays it by its band split's filters; the echo canceller, once
// the renderer hands it what the speakers play (in every call), also by its own block processing. Until
// then it passes the voice through, so a chain without a renderer would miss those 7 ms.
struct Modules {
  std::size_t delay = 0;
  std::size_t count = 0;
};
constexpr Modules kNoModule{};
constexpr Modules kGainModule{46, 1};
constexpr Modules kEchoModule{382, 1};
constexpr Modules kBothModules{kGainModule.delay + kEchoModule.delay, 2};
constexpr std::size_t kModuleSlack = 3;  // each

// The program's stages in the places asked for, pass-through ones elsewhere.
struct Chosen {
  bool speech = false;
  bool echo = false;
  bool noise = false;
  bool gain = false;
};

class MixedStages final : public ProcessingStages {
 public:
  explicit MixedStages(Chosen chosen) : chosen_(chosen) {}
  std::unique_ptr<audio_engine::SpeechDetector> speech_detector() override {
    return (chosen_.speech ? program_ : base_)->speech_detector();
  }
  std::unique_ptr<audio_engine::EchoModule> echo_module(
      const audio_engine::EchoModuleConfig& config) override {
    return (chosen_.echo ? program_ : base_)->echo_module(config);
  }
  std::unique_ptr<audio_engine::EchoBypassStage> echo_bypass() override {
    return (chosen_.echo ? program_ : base_)->echo_bypass();
  }
  std::unique_ptr<audio_engine::BandMeter> mic_band_meter() override { return base_->mic_band_meter(); }
  std::unique_ptr<audio_engine::NoiseStage> noise_stage() override {
    return (chosen_.noise ? program_ : base_)->noise_stage();
  }
  std::unique_ptr<audio_engine::GainStage> gain_stage() override {
    return (chosen_.gain ? program_ : base_)->gain_stage();
  }
  std::unique_ptr<audio_engine::PlaybackLimiter> playback_limiter() override {
    return base_->playback_limiter();
  }
  void preload_speech_model() override {}
  void preload_denoiser_model() override {}

 private:
  Chosen chosen_;
  std::shared_ptr<ProcessingStages> program_ = program_processing_stages();
  std::shared_ptr<ProcessingStages> base_ = audio_engine::pass_through_stages();
};

// What the call got of `input`, sample for sample.
std::vector<std::int16_t> through_chain(std::shared_ptr<ProcessingStages> stages, NoiseMode mode,
                                        const std::vector<std::int16_t>& input) {
  // A folder of its own: every case runs in a process of its own, side by side with the others.
  const log::testing_support::TempDir folder;
  const auto env = audio_engine::testing::bench_mic_environment(
      audio_engine::testing::write_wav_file(folder.path() / "clicks.wav", input));
  audio_engine::testing::FakeHost host;
  auto engine = std::make_shared<audio_engine::AudioEngine>(host.devices, host.clock, std::move(stages));
  records::AudioSettings settings;
  settings.noise = mode;
  engine->apply_engine_settings(settings);
  auto call = std::make_shared<audio_engine::testing::RecordingCallSource>();
  engine->set_call_audio_source(call);
  EXPECT_TRUE(engine->acquire_output());
  EXPECT_TRUE(engine->acquire_microphone());
  // As in a call: the output renders a frame (silence here) beside every captured one.
  bool stepped = true;
  for (std::size_t n = 0; stepped && n < input.size() / kFrameSamples; ++n) {
    host.devices.render("");
    stepped = audio_engine::testing::step_bench(*engine, host.clock, 1);
  }
  EXPECT_TRUE(stepped);
  engine->release_microphone();
  engine->release_output();
  std::vector<std::int16_t> output;
  std::lock_guard lock(call->mutex);
  for (const Frame& frame : call->frames) {
    output.insert(output.end(), frame.begin(), frame.end());
  }
  return output;
}

// The lag, in samples, at which the output matches each click best; the gain control and the
// suppressors change a click's level and shape, not where it is.
std::vector<std::size_t> lags(const ClickTrain& train, const std::vector<std::int16_t>& output) {
  std::vector<std::size_t> out;
  for (std::size_t start : train.starts) {
    double best = 0;
    std::size_t at = 0;
    for (std::size_t lag = 0; lag < 2 * kLookAhead && start + lag + kClickLength <= output.size(); ++lag) {
      double sum = 0;
      for (std::size_t i = 0; i < kClickLength; ++i) {
        sum += static_cast<double>(train.samples[start + i]) * output[start + lag + i];
      }
      if (sum > best) {
        best = sum;
        at = lag;
      }
    }
    out.push_back(at);
  }
  return out;
}

struct Case {
  const char* name;
  Chosen chosen;
  NoiseMode mode;
  std::size_t delay;  // the chain's own: the look-ahead and the noise stages' alignment delays
  Modules modules;    // the WebRTC modules on the way
};

class ClickLatency : public ::testing::TestWithParam<Case> {};

// Only the noise stages delay the voice beyond the look-ahead, by what the status reports, and the two
// WebRTC modules by their own processing; nothing else holds the voice back.
TEST_P(ClickLatency, EachStageDelaysTheVoiceByItsOwnShare) {
  const Case& c = GetParam();
  const ClickTrain train = audio_engine::testing::voiced_click_train(12, 48'000 * 2);
  const auto found =
      lags(train, through_chain(std::make_shared<MixedStages>(c.chosen), c.mode, train.samples));
  const std::size_t low = c.delay + c.modules.delay - c.modules.count * kModuleSlack;
  const std::size_t high = c.delay + c.modules.delay + c.modules.count * kModuleSlack;
  for (std::size_t lag : found) {
    EXPECT_GE(lag, low);
    EXPECT_LE(lag, high);
  }
  std::printf("%s: %zu samples\n", c.name, found.empty() ? 0 : found.front());
}

constexpr Chosen kAll{true, true, true, true};

INSTANTIATE_TEST_SUITE_P(
    Stages, ClickLatency,
    ::testing::Values(Case{"pass_through", {}, NoiseMode::standard, kLookAhead, kNoModule},
                      Case{"speech_detector", {.speech = true}, NoiseMode::standard, kLookAhead, kNoModule},
                      Case{"echo_canceller", {.echo = true}, NoiseMode::standard, kLookAhead, kEchoModule},
                      Case{"gain", {.gain = true}, NoiseMode::standard, kLookAhead, kGainModule},
                      Case{"noise_standard",
                           {.speech = true, .noise = true},
                           NoiseMode::standard,
                           processing_delay(NoiseMode::standard, true),
                           kNoModule},
                      Case{"noise_light",
                           {.speech = true, .noise = true},
                           NoiseMode::light,
                           processing_delay(NoiseMode::light, true),
                           kNoModule},
                      Case{"noise_strong",
                           {.speech = true, .noise = true},
                           NoiseMode::strong,
                           processing_delay(NoiseMode::strong, true),
                           kNoModule},
                      Case{"program_standard", kAll, NoiseMode::standard,
                           processing_delay(NoiseMode::standard, true), kBothModules},
                      Case{"program_off", kAll, NoiseMode::off, processing_delay(NoiseMode::off, true),
                           kBothModules}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace brelk::app
