#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/audio/engine.h"
#include "core/audio/test_support.h"

namespace brelk::audio_engine {
namespace {

using namespace std::chrono_literals;
using records::NoiseMode;

using Log = std::vector<std::string>;

// A noise stage and a gain that write down what the chain asks of them, in order.
class LoggedNoise final : public NoiseStage {
 public:
  LoggedNoise(std::shared_ptr<Log> log, bool hears_voice) : log_(std::move(log)), hears_voice_(hears_voice) {}
  void filter_hiss(Frame&, NoiseMode, float) override { log_->push_back("hiss"); }
  void suppress(Frame&, NoiseMode, const NoiseInput& input) override {
    log_->push_back("suppress gain " + std::to_string(input.gain).substr(0, 3));
  }
  bool denoiser_hears_voice() const override { return hears_voice_; }
  void after_gate(Frame&, NoiseMode, const AfterGateInput& input) override {
    log_->push_back("after gate " + std::to_string(input.gate_before).substr(0, 4) + " " +
                    std::to_string(input.gate_after).substr(0, 4));
  }
  void leaving(const Frame&) override { log_->push_back("leaving"); }
  NoiseFigures figures(NoiseMode) const override { return {}; }
  std::string status(NoiseMode) const override { return "off"; }

 private:
  std::shared_ptr<Log> log_;
  bool hears_voice_;
};

class LoggedGain final : public GainStage {
 public:
  explicit LoggedGain(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  void analyse(const Frame&, const GainContext&) override {}
  void track_speech(const Frame&, const Frame&, bool) override {}
  void apply(Frame&) override { log_->push_back("gain"); }
  void apply_module(Frame&) override { log_->push_back("gain module"); }
  float gain() const override { return 2.5F; }
  void reset() override {}

 private:
  std::shared_ptr<Log> log_;
};

class LoggedStages final : public ProcessingStages {
 public:
  explicit LoggedStages(bool hears_voice) : hears_voice_(hears_voice) {}
  std::unique_ptr<SpeechDetector> speech_detector() override { return base_->speech_detector(); }
  std::unique_ptr<EchoModule> echo_module(const EchoModuleConfig& config) override {
    return base_->echo_module(config);
  }
  std::unique_ptr<EchoBypassStage> echo_bypass() override { return base_->echo_bypass(); }
  std::unique_ptr<BandMeter> mic_band_meter() override { return base_->mic_band_meter(); }
  std::unique_ptr<NoiseStage> noise_stage() override {
    return std::make_unique<LoggedNoise>(log, hears_voice_);
  }
  std::unique_ptr<GainStage> gain_stage() override { return std::make_unique<LoggedGain>(log); }
  std::unique_ptr<PlaybackLimiter> playback_limiter() override { return base_->playback_limiter(); }
  void preload_speech_model() override {}
  void preload_denoiser_model() override {}

  std::shared_ptr<Log> log = std::make_shared<Log>();

 private:
  bool hears_voice_;
  std::shared_ptr<ProcessingStages> base_ = pass_through_stages();
};

struct Rig {
  explicit Rig(records::AudioSettings settings, bool hears_voice = false)
      : stages(std::make_shared<LoggedStages>(hears_voice)),
        engine(std::make_shared<AudioEngine>(host.devices, host.clock, stages)) {
    engine->apply_engine_settings(settings);
    EXPECT_TRUE(engine->acquire_microphone());
    stages->log->clear();
  }
  void frame(bool silent = false) {
    EXPECT_TRUE(host.devices.deliver("", sine.period(silent)));
    host.clock.advance(10ms);
  }

  testing::FakeHost host;
  std::shared_ptr<LoggedStages> stages;
  std::shared_ptr<AudioEngine> engine;
  testing::SineSource sine{host.mic_config, 440, 0.5};
};

// The gain comes before the suppressors, its module after them; the standard mode's worker follows the
// gate with the gate's gains; the chain's output is handed back last.
TEST(CaptureChainOrder, HissGainSuppressorsGainModuleGateWorkerThenTheOutput) {
  records::AudioSettings settings;
  settings.noise = NoiseMode::standard;
  Rig rig(settings);
  rig.frame();
  // The gate starts closed at -25 dB and opens on the loud frame.
  EXPECT_EQ(*rig.stages->log,
            (Log{"hiss", "gain", "suppress gain 2.5", "gain module", "after gate 0.05 1.00", "leaving"}));
}

TEST(CaptureChainOrder, WithoutTheGainOrTheGateTheWorkerSeesUnity) {
  records::AudioSettings settings;
  settings.noise = NoiseMode::standard;
  settings.agc = false;
  settings.vad_enabled = false;
  Rig rig(settings);
  rig.frame();
  EXPECT_EQ(*rig.stages->log, (Log{"hiss", "suppress gain 1.0", "after gate 1.00 1.00", "leaving"}));
}

// In the strong mode, without the speech model, the denoiser's voice evidence opens the gate on a frame
// the level alone would not.
TEST(CaptureChainOrder, TheStrongDenoisersVoiceEvidenceOpensTheGate) {
  for (bool hears : {false, true}) {
    records::AudioSettings settings;
    settings.noise = NoiseMode::strong;
    settings.agc = false;
    Rig rig(settings, hears);
    for (int i = 0; i < 20; ++i) {
      rig.frame(true);
    }
    EXPECT_EQ(rig.engine->mic_level().open, hears) << hears;
    EXPECT_EQ(rig.engine->spoke_within(100ms), hears) << hears;
  }
}

}  // namespace
}  // namespace brelk::audio_engine
