/*
 * Tests the echo stage with a canceller that lowers every frame by a fixed number of decibels, so
 * the measured cut is known in advance. The rig owns the shared engine state, feeds it tone frames
 * and moves the far-end count by hand, standing in for the renderer. Results are read from the
 * shared state, the echo memory and the list of module configurations that were built.
 */
#include "core/audio/echo_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/env/env.h"

namespace brelk::audio_engine {
namespace {

// An echo canceller that takes `cut_db` off whatever it is given; records how each one was built.
class CuttingEcho final : public EchoModule {
 public:
  // Decibels to an amplitude factor: 20 dB gives 0.1 and 0 dB gives 1, which leaves the frame as
  // it is.
  explicit CuttingEcho(float cut_db) : factor_(std::pow(10.0F, -cut_db / 20.0F)) {}
  void process_stream(Frame& frame, std::uint64_t) override {
    for (auto& s : frame) {
      s = static_cast<std::int16_t>(static_cast<float>(s) * factor_);
    }
  }
  void process_reverse_stream(const Frame&) override {}

 private:
  float factor_;
};

// Notes the configuration of every echo module asked for, so a test can count rebuilds; the other
// stages come from the pass-through set.
class RecordingStages final : public ProcessingStages {
 public:
  explicit RecordingStages(float cut_db) : cut_db_(cut_db) {}
  std::unique_ptr<SpeechDetector> speech_detector() override { return base_->speech_detector(); }
  std::unique_ptr<EchoModule> echo_module(const EchoModuleConfig& config) override {
    built.push_back(config);
    return std::make_unique<CuttingEcho>(cut_db_);
  }
  std::unique_ptr<EchoBypassStage> echo_bypass() override { return base_->echo_bypass(); }
  std::unique_ptr<BandMeter> mic_band_meter() override { return base_->mic_band_meter(); }
  std::unique_ptr<NoiseStage> noise_stage() override { return base_->noise_stage(); }
  std::unique_ptr<GainStage> gain_stage() override { return base_->gain_stage(); }
  std::unique_ptr<PlaybackLimiter> playback_limiter() override { return base_->playback_limiter(); }
  void preload_speech_model() override {}
  void preload_denoiser_model() override {}

  std::vector<EchoModuleConfig> built;

 private:
  float cut_db_;
  std::shared_ptr<ProcessingStages> base_ = pass_through_stages();
};

// `index` is the frame number: the phase runs on from frame to frame, so the 440 Hz tone has no
// jumps at the borders.
Frame tone(double amplitude, std::size_t index) {
  Frame f{};
  for (std::size_t i = 0; i < f.size(); ++i) {
    f[i] = static_cast<std::int16_t>(
        amplitude * 32767 *
        std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(index * 480 + i) / 48000.0));
  }
  return f;
}

struct Rig {
  explicit Rig(float cut_db = 0.0F)
      : stages(std::make_shared<RecordingStages>(cut_db)), shared(clock, stages) {
    std::lock_guard lock(shared.output_name_mutex);
    shared.current_output_name = "Speakers";
  }
  void set(bool echo_auto) {
    std::lock_guard lock(shared.settings_mutex);
    shared.voice_settings.echo_auto = echo_auto;
  }
  // One frame of microphone at `amplitude`; `far_speaks` moves the renderer's count of loud far frames.
  void frame(double amplitude, bool far_speaks, bool high_pass = true) {
    // Counted before the stage runs, so the first frame's count is wiped when that frame builds
    // the module.
    if (far_speaks) {
      ++shared.reverse_active_frames;
    }
    Frame f = tone(amplitude, index++);
    // Copied before the stage changes `f`, because the stage takes its level before cancelling
    // from this copy.
    const Frame analysis = f;
    run_echo_stage(shared, shared.chain, f, analysis, {true, high_pass, 0.0F, -70.0F});
  }

  // Declared first so that every variable already reads as unset when `shared` builds its
  // memories; no state folder or hint from the real environment gets in, and nothing is written to
  // disk.
  env::ScopedSource env{[](std::string_view) -> std::optional<std::string> { return std::nullopt; }};
  rt::VirtualClock clock;
  std::shared_ptr<RecordingStages> stages;
  EngineShared shared;
  std::size_t index = 0;
};

TEST(EchoControl, TheRuleOverTheMeasurement) {
  struct Case {
    std::uint32_t m, l, c;
    EchoVerdict verdict;
    bool restart;
  };
  // The rows sit at the rule's borders. 120 of 400 passes a quarter (480 >= 400), 60 lies between
  // an eighth and a quarter, and 40 is below an eighth (320 < 400). One frame short on both
  // counts, 2999 and 299, still waits although every loud frame was cancelled.
  for (const auto& c : std::vector<Case>{{3000, 400, 120, EchoVerdict::echo, true},
                                         {3000, 400, 60, EchoVerdict::none, true},
                                         {3000, 400, 40, EchoVerdict::no_echo, true},
                                         {1500, 400, 250, EchoVerdict::echo, true},
                                         {1500, 400, 150, EchoVerdict::none, false},
                                         {3000, 100, 0, EchoVerdict::no_echo, true},
                                         {2999, 299, 299, EchoVerdict::none, false},
                                         {3000, 200, 60, EchoVerdict::echo, true}}) {
    auto r = rule_echo(c.m, c.l, c.c);
    EXPECT_EQ(r.verdict, c.verdict) << c.m << " " << c.l << " " << c.c;
    EXPECT_EQ(r.restart, c.restart) << c.m << " " << c.l << " " << c.c;
  }
}

TEST(EchoControl, ARememberedNoEchoStartsInHeadphoneModeOnlyWithEchoAuto) {
  for (bool echo_auto : {true, false}) {
    Rig rig;
    rig.shared.echo_memory.remember_echo_result("Speakers", EchoResult::NoEcho);
    rig.set(echo_auto);
    apply_echo_start_mode(rig.shared);
    EXPECT_EQ(rig.shared.echo_bypass.load(), echo_auto);
    // The mode shows only in a built module, and the first frame builds it.
    rig.frame(0.1, false);
    ASSERT_EQ(rig.stages->built.size(), 1U);
    EXPECT_EQ(rig.stages->built[0].default_gain, echo_auto ? 0.03F : 1.0F);
    EXPECT_EQ(rig.shared.echo_measure.warmup_frames, echo_auto ? 200U : 1000U);
  }
}

TEST(EchoControl, TheHighPassFollowsTheBitrateAndAChangeRebuilds) {
  Rig rig;
  rig.frame(0.1, false, false);
  rig.frame(0.1, false, false);
  rig.frame(0.1, false, true);
  // Three frames but two modules: the second frame reuses the first module, the third differs in
  // the high-pass setting.
  ASSERT_EQ(rig.stages->built.size(), 2U);
  EXPECT_FALSE(rig.stages->built[0].high_pass);
  EXPECT_TRUE(rig.stages->built[1].high_pass);
}

TEST(EchoControl, AFarSideThatNeverSpeaksGivesNoVerdict) {
  Rig rig(20.0F);
  // The 20 dB cut alone would look like echo. The far-end count stays at 0, below the warm-up of
  // 1000, so no frame is measured.
  for (int i = 0; i < 4000; ++i) {
    rig.frame(0.3, false);
  }
  EXPECT_EQ(rig.shared.echo_measure.measured_frames, 0U);
  EXPECT_FALSE(rig.shared.echo_memory.echo_start_hint("Speakers"));
}

// A loud microphone the canceller cuts by 20 dB while the far side speaks: the output echoes. In
// headphone mode that asks to leave it, which happens only after 100 quiet far-end frames.
TEST(EchoControl, MeasuredEchoIsRememberedAndEndsHeadphoneModeWhenTheFarSideIsQuiet) {
  Rig rig(20.0F);
  rig.shared.echo_memory.remember_echo_result("Speakers", EchoResult::NoEcho);
  rig.set(true);
  apply_echo_start_mode(rig.shared);
  // The first frame's count is reset by the build, so frame 201 is the first to reach the warm-up
  // of 200. Frames 201 to 500 give 300 loud, cancelled frames, and the verdict falls exactly on
  // the last one.
  for (int i = 0; i < 200 + 300; ++i) {
    rig.frame(0.3, true);
  }
  EXPECT_EQ(rig.shared.echo_memory.echo_start_hint("Speakers"), EchoResult::Echo);
  EXPECT_TRUE(rig.shared.leave_headphone_mode.load());
  EXPECT_TRUE(rig.shared.echo_bypass.load());
  // 99 quiet frames are one too few; the next frame makes it 100 and clears the flag. The frame
  // after that builds the loudspeaker module.
  for (int i = 0; i < 99; ++i) {
    rig.frame(0.3, false);
  }
  EXPECT_TRUE(rig.shared.echo_bypass.load());
  rig.frame(0.3, false);
  EXPECT_FALSE(rig.shared.echo_bypass.load());
  rig.frame(0.3, false);
  ASSERT_EQ(rig.stages->built.size(), 2U);
  EXPECT_EQ(rig.stages->built[1].default_gain, 1.0F);
}

TEST(EchoControl, EchoOffDropsTheModuleAndKeepsItsConfiguration) {
  Rig rig;
  rig.frame(0.1, false);
  Frame f = tone(0.1, 0);
  // `effective_echo` is false here, the one input that differs from what the rig sends.
  run_echo_stage(rig.shared, rig.shared.chain, f, f, {false, true, 0.0F, -70.0F});
  EXPECT_EQ(rig.shared.echo_module, nullptr);
  EXPECT_TRUE(rig.shared.echo_config.configured);
  rig.frame(0.1, false);
  // The configuration did not change; the empty module slot alone causes the second build.
  EXPECT_EQ(rig.stages->built.size(), 2U);
}

}  // namespace
}  // namespace brelk::audio_engine
