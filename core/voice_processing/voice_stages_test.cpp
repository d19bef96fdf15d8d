#include "core/voice_processing/voice_stages.h"

#include <gtest/gtest.h>

#include <mutex>

#include "base/runtime/clock.h"
#include "core/audio/capture_chain.h"
#include "core/audio/engine_shared.h"
#include "core/voice_processing/automatic_gain.h"
#include "core/voice_processing/classic_noise.h"
#include "core/voice_processing/test_environment.h"
#include "core/voice_processing/test_signals.h"

namespace brelk::voice_processing {
namespace {

using namespace testing_support;
using audio_engine::EngineShared;

class Recorder final : public audio_engine::CallAudioSource {
 public:
  Result<void> push_frame(const Frame& frame) override {
    frames.push_back(frame);
    return {};
  }
  std::vector<Frame> frames;
};

struct Chain {
  explicit Chain(std::map<std::string, std::string> variables = {})
      : env(environment(std::move(variables))),
        shared(clock, voice_processing_stages(audio_engine::pass_through_stages())),
        call(std::make_shared<Recorder>()) {
    std::lock_guard lock(shared.settings_mutex);
    auto& s = shared.voice_settings;
    s.noise = records::NoiseMode::off;
    s.vad_enabled = false;
    s.agc = false;
    s.echo = true;
    s.echo_auto = false;
    shared.call_source = call;
  }

  env::ScopedSource env;
  rt::VirtualClock clock;
  EngineShared shared;
  std::shared_ptr<Recorder> call;
};

std::vector<double> tone_signal(std::size_t frames, double hz, double amplitude) {
  std::vector<double> s(frames * kFrameSamples);
  for (std::size_t n = 0; n < s.size(); ++n) {
    s[n] = amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / 48000.0);
  }
  return s;
}

// The far end played into a room and picked up by the microphone, through the whole chain: the
// call hears the echo at least 25 dB down once the canceller has converged.
TEST(VoiceStages, TheChainCancelsTheEchoOfTheRenderedSound) {
  Chain chain;
  constexpr std::size_t kFrames = 1000;
  std::vector<double> far(kFrames * kFrameSamples);
  Noise noise(11);
  for (std::size_t n = 0; n < far.size(); ++n) {
    far[n] = 0.6 * voiced(n) + 0.01 * noise.next();
  }
  auto mic = through_room(far);
  chain.shared.output_delay_ms.store(24);  // as the renderer would estimate it
  double before = 0, after = 0;
  for (std::size_t f = 0; f < kFrames; ++f) {
    {
      std::lock_guard lock(chain.shared.echo_mutex);
      if (chain.shared.echo_module) {
        chain.shared.echo_module->process_reverse_stream(to_frame(far, f));
      }
    }
    Frame frame = to_frame(mic, f);
    double e = energy(frame);
    audio_engine::process_capture_frame(chain.shared, frame);
    if (f >= kFrames - 400) {
      before += e;
      after += energy(chain.call->frames.back());
    }
  }
  ASSERT_EQ(chain.call->frames.size(), kFrames);
  EXPECT_GE(db_ratio(before, after), 25.0);
}

TEST(VoiceStages, ANarrowBandRawMicrophoneIsRememberedPlainUnlessTheModeIsForced) {
  for (bool forced : {false, true}) {
    Chain chain(forced ? std::map<std::string, std::string>{{"BRELK_MIC_RAW", "on"}}
                       : std::map<std::string, std::string>{});
    {
      std::lock_guard lock(chain.shared.input_name_mutex);
      chain.shared.input_device_name = "Headset";
    }
    chain.shared.input_raw.store(true);
    auto narrow = tone_signal(310, 1000, 0.3);
    for (std::size_t f = 0; f < 310; ++f) {
      Frame frame = to_frame(narrow, f);
      audio_engine::process_capture_frame(chain.shared, frame);
    }
    EXPECT_EQ(chain.shared.input_band_hz.load(), 8000U);
    auto remembered = chain.shared.mic_memory.remembered("Headset");
    if (forced) {
      EXPECT_FALSE(remembered);
    } else {
      EXPECT_EQ(remembered, audio_engine::MicMode::Plain);
    }
  }
}

// A narrow-band microphone opened as the system gives it arms a raw-mode trial once per device; the
// trial is requested on its 800th frame at the latest (the voice never paused here).
TEST(VoiceStages, ANarrowBandVerdictArmsOneRawTrialPerDevice) {
  Chain chain;
  {
    std::lock_guard lock(chain.shared.input_name_mutex);
    chain.shared.input_device_name = "Laptop Mic";
  }
  auto narrow = tone_signal(1200, 1000, 0.3);
  auto run = [&](std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
      Frame frame = to_frame(narrow, f);
      audio_engine::process_capture_frame(chain.shared, frame);
    }
  };
  run(300);
  EXPECT_TRUE(chain.shared.raw_probe_pending.load());
  EXPECT_FALSE(chain.shared.mic_memory.remembered("Laptop Mic"));
  run(798);  // the verdict's own frame counted first
  EXPECT_FALSE(chain.shared.raw_probe_requested.load());
  run(1);
  EXPECT_TRUE(chain.shared.raw_probe_requested.load());
  EXPECT_FALSE(chain.shared.raw_probe_pending.load());
  // The same device narrow again (a new stream, say): no second trial.
  chain.shared.raw_probe_requested.store(false);
  {
    std::lock_guard lock(chain.shared.chain_mutex);
    chain.shared.chain = audio_engine::CaptureChainState(*chain.shared.stages);
  }
  run(300);
  EXPECT_FALSE(chain.shared.raw_probe_pending.load());
}

// The noise stage's steps before the gate, as the chain calls them with the automatic gain off.
void run_noise(ClassicNoiseStage& stage, Frame& frame, records::NoiseMode mode, float mix_target, float p) {
  const Frame reference = frame;
  stage.filter_hiss(frame, mode, p);
  stage.suppress(frame, mode, {reference, mix_target, 1.0F, true});
}

// With no noise learned and the weight at 0, the classic path is a pure delay: one frame in the hiss
// filter, 462 samples in the difference mix and 18 in the short delay.
TEST(VoiceStages, TheClassicNoisePathDelaysBy960SamplesBeforeItActs) {
  auto env = environment({});
  ClassicNoiseStage stage(audio_engine::pass_through_stages()->noise_stage());
  auto signal = tone_signal(20, 440, 0.2);
  std::vector<std::int16_t> out;
  for (std::size_t f = 0; f < 20; ++f) {
    Frame frame = to_frame(signal, f);
    run_noise(stage, frame, records::NoiseMode::classic, 0.0F, 1.0F);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  for (std::size_t n = 0; n < out.size(); ++n) {
    auto expected =
        n < 960 ? std::int16_t{0} : audio_engine::round_to_i16(static_cast<float>(signal[n - 960] * 32768.0));
    ASSERT_EQ(out[n], expected) << n;
  }
  EXPECT_EQ(stage.mix_weight(), 0.0F);
  Frame off = to_frame(signal, 0);
  run_noise(stage, off, records::NoiseMode::off, 1.0F, 0.0F);
  EXPECT_EQ(off, to_frame(signal, 0));  // off: nothing but the back end
  Frame again = to_frame(signal, 1);
  run_noise(stage, again, records::NoiseMode::classic, 0.0F, 1.0F);
  EXPECT_EQ(again, Frame{});  // the stages start from scratch
}

// The back end as the classic stage hands it on after the gate.
class AfterGateRecorder final : public audio_engine::NoiseStage {
 public:
  explicit AfterGateRecorder(std::vector<audio_engine::AfterGateInput>& seen) : seen_(seen) {}
  void filter_hiss(Frame&, records::NoiseMode, float) override {}
  void suppress(Frame&, records::NoiseMode, const audio_engine::NoiseInput&) override {}
  bool denoiser_hears_voice() const override { return false; }
  void after_gate(Frame&, records::NoiseMode, const audio_engine::AfterGateInput& input) override {
    seen_.push_back(input);
  }
  void leaving(const Frame&) override {}
  audio_engine::NoiseFigures figures(records::NoiseMode) const override { return {}; }
  std::string status(records::NoiseMode) const override { return "off"; }

 private:
  std::vector<audio_engine::AfterGateInput>& seen_;
};

// A quiet speaker raised more than 2x by the gain over a known floor above -80 dB gets the quiet mix
// (0.15 by default) when the speech decision's target is lower.
TEST(VoiceStages, TheQuietMixJoinsAfterTheGateOnlyForAStronglyRaisedQuietSpeaker) {
  auto env = environment({});
  struct Case {
    bool agc;
    float gain;
    bool noise_known;
    float floor_db;
    float mix_target;
    float mix;
    bool quiet;
  };
  for (const auto& c :
       {Case{true, 2.5F, true, -60, 0.0F, 0.15F, true}, Case{true, 2.5F, true, -60, 0.4F, 0.4F, true},
        Case{false, 2.5F, true, -60, 0.0F, 0.0F, false}, Case{true, 2.0F, true, -60, 0.0F, 0.0F, false},
        Case{true, 2.5F, false, -60, 0.0F, 0.0F, false}, Case{true, 2.5F, true, -80, 0.1F, 0.1F, false}}) {
    std::vector<audio_engine::AfterGateInput> seen;
    ClassicNoiseStage stage(std::make_unique<AfterGateRecorder>(seen));
    Frame frame{};
    stage.after_gate(frame, records::NoiseMode::standard,
                     {.reference = frame,
                      .mix_target = c.mix_target,
                      .gain = c.gain,
                      .agc = c.agc,
                      .noise_known = c.noise_known,
                      .noise_floor_db = c.floor_db});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FLOAT_EQ(seen[0].mix_target, c.mix) << c.gain << " " << c.floor_db;
    EXPECT_EQ(seen[0].quiet_mix_on, c.quiet) << c.gain << " " << c.floor_db;
  }
}

TEST(VoiceStages, TheMixWeightRisesFastAndFallsSlowly) {
  auto env = environment({});
  ClassicNoiseStage stage(audio_engine::pass_through_stages()->noise_stage());
  Frame frame{};
  std::vector<float> weights;
  for (float target : {1.0F, 1.0F, 1.0F, 0.0F, 0.0F}) {
    run_noise(stage, frame, records::NoiseMode::classic, target, 0.0F);
    weights.push_back(stage.mix_weight());
  }
  EXPECT_NEAR(weights[0], 0.2F, 1e-6);
  EXPECT_NEAR(weights[2], 0.6F, 1e-6);
  EXPECT_NEAR(weights[4], 0.4F, 1e-6);
}

// A microphone speaking at -40 dBFS: the speaking level is learned and the gain climbs toward the
// -22 dBFS target at 0.06 dB per frame.
TEST(AutomaticGain, AQuietSpeakerIsBroughtTo22DbBelowFullScale) {
  auto env = environment({});
  AutomaticGain agc;
  auto speech = tone_signal(1200, 300, 0.01 * std::sqrt(2.0));  // -40 dBFS RMS
  for (std::size_t f = 0; f < 1200; ++f) {
    Frame analysis = to_frame(speech, f);
    agc.analyse(analysis, {0.95F, -70.0F, true, records::NoiseMode::classic});
    agc.track_speech(analysis, analysis, false);
    Frame frame = analysis;
    agc.apply(frame);
  }
  EXPECT_TRUE(agc.has_speech_level());
  EXPECT_NEAR(agc.speech_level_db(), -40.0F, 0.2F);
  EXPECT_NEAR(20.0F * std::log10(agc.gain()), 18.0F, 0.5F);
}

TEST(AutomaticGain, PeaksAreGuardedAndTheOutputStaysWithin32112) {
  auto env = environment({});
  AutomaticGain agc;
  auto loud = tone_signal(400, 300, 0.9);
  for (std::size_t f = 0; f < 400; ++f) {
    Frame analysis = to_frame(loud, f);
    agc.analyse(analysis, {0.95F, -70.0F, true, records::NoiseMode::classic});
    agc.track_speech(analysis, analysis, false);
    Frame frame = analysis;
    agc.apply(frame);
    for (auto s : frame) {
      ASSERT_LE(std::abs(static_cast<int>(s)), 32112);
    }
  }
  EXPECT_NEAR(agc.gain(), 1.0F, 1e-4);
  agc.reset();
  EXPECT_EQ(agc.gain(), 1.0F);
  EXPECT_FALSE(agc.has_speech_level());
}

TEST(AutomaticGain, EchoCutSpeechDoesNotEnterTheSpeakingLevel) {
  auto env = environment({});
  AutomaticGain agc;
  auto speech = tone_signal(200, 300, 0.1);
  auto cut = tone_signal(200, 300, 0.01);
  for (std::size_t f = 0; f < 200; ++f) {
    agc.track_speech(to_frame(speech, f), to_frame(cut, f), true);
  }
  EXPECT_FALSE(agc.has_speech_level());
  for (std::size_t f = 0; f < 100; ++f) {
    agc.track_speech(to_frame(speech, f), to_frame(cut, f), false);
  }
  EXPECT_TRUE(agc.has_speech_level());
}

}  // namespace
}  // namespace brelk::voice_processing
