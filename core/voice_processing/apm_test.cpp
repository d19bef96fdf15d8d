/*
 * Runs the real library on synthetic signals and measures energy before and after, for echo in a
 * simulated room and for steady noise under a voice. The remaining tests check that bad blocks are
 * refused and that switches, environment and start gain end up in the stored configuration.
 * Processing is in place, so the input energy has to be taken before each call.
 */
#include "core/voice_processing/apm.h"

#include <gtest/gtest.h>

#include "core/voice_processing/test_environment.h"
#include "core/voice_processing/test_signals.h"

namespace brelk::voice_processing {
namespace {

using namespace testing_support;

TEST(ClassicModule, CancelsTheEchoOfASimulatedRoomBy25Db) {
  auto env = environment({});
  constexpr std::size_t kFrames = 1000;  // 10 s
  std::vector<double> far(kFrames * kFrameSamples);
  Noise noise(3);
  for (std::size_t n = 0; n < far.size(); ++n) {
    far[n] = 0.6 * voiced(n) + 0.01 * noise.next();
  }
  auto mic = through_room(far);
  auto apm = create_apm_alt(false, 1.0F);
  double before = 0;
  double after = 0;
  for (std::size_t f = 0; f < kFrames; ++f) {
    Frame played = to_frame(far, f);
    Frame heard = to_frame(mic, f);
    // The reference goes in before the microphone block that holds its echo, and the delay is set
    // before that block is processed.
    ASSERT_EQ(apm->process_reverse_stream(played.data(), played.size(), 48000, 1), 0);
    ASSERT_EQ(apm->set_stream_delay_ms(24), 0);
    double e = energy(heard);
    ASSERT_EQ(apm->process_stream(heard.data(), heard.size(), 48000, 1), 0);
    // Frames 600 to 999 count; the first 6 s are left to the canceller for adapting and would pull
    // the ratio down.
    if (f >= kFrames - 400) {  // the last 4 s, after convergence
      before += e;
      after += energy(heard);
    }
  }
  EXPECT_GE(db_ratio(before, after), 25.0);
}

TEST(ClassicModule, SuppressesSteadyNoiseAndKeepsTheVoice) {
  auto env = environment({});
  // High-pass filter and noise suppression are on, echo canceller and gain control off, so a
  // change in level cannot come from gain control.
  auto apm = create_apm(false, false, true, true);
  Noise noise(5);
  constexpr std::size_t kFrames = 600;
  std::vector<double> signal(kFrames * kFrameSamples);
  for (std::size_t n = 0; n < signal.size(); ++n) {
    // The first 400 frames (4 s) hold noise alone; the voice is added on top of it from there on.
    bool talking = n >= 400 * kFrameSamples;
    signal[n] = 0.02 * noise.next() + (talking ? voiced(n) : 0.0);
  }
  double noise_in = 0, noise_out = 0, voice_in = 0, voice_out = 0;
  for (std::size_t f = 0; f < kFrames; ++f) {
    Frame frame = to_frame(signal, f);
    double e = energy(frame);
    ASSERT_EQ(apm->process_stream(frame.data(), frame.size(), 48000, 1), 0);
    // The noise is measured after 2 s of settling. Frames 400 to 449 belong to neither sum, which
    // keeps the onset of the voice out of the result.
    if (f >= 200 && f < 400) {
      noise_in += e;
      noise_out += energy(frame);
    } else if (f >= 450) {
      voice_in += e;
      voice_out += energy(frame);
    }
  }
  EXPECT_GE(db_ratio(noise_in, noise_out), 10.0);
  // The absolute value limits the change both ways: the voice may be neither cut nor raised by
  // more than 3 dB.
  EXPECT_LE(std::abs(db_ratio(voice_in, voice_out)), 3.0);
}

TEST(ClassicModule, RefusesABlockThatIsNot10Ms) {
  auto apm = create_apm(false, false, false, true);
  Frame frame{};
  frame[0] = 1234;
  // One sample short of 480. The marker in frame[0] shows that a refused block is left as it was.
  EXPECT_NE(apm->process_stream(frame.data(), 479, 48000, 1), 0);
  EXPECT_EQ(frame[0], 1234);
  // The count is right here, so it is the null pointer that causes the refusal.
  EXPECT_NE(apm->process_reverse_stream(nullptr, 480, 48000, 1), 0);
}

TEST(ClassicModule, ConfigurationFollowsTheSwitchesAndTheNoiseLevelVariable) {
  struct Case {
    std::optional<std::string> level;
    NsLevel expected;
  };
  // Only the exact text "high" raises the level; "veryhigh" names an existing level but still
  // gives Moderate.
  for (const auto& c : {Case{std::nullopt, NsLevel::Moderate}, Case{"high", NsLevel::High},
                        Case{"High", NsLevel::Moderate}, Case{"veryhigh", NsLevel::Moderate}}) {
    std::map<std::string, std::string> values;
    if (c.level) {
      values["BRELK_APM_NS_LEVEL"] = *c.level;
    }
    // Set before the module is created, because the variable is read during the build.
    auto env = environment(values);
    auto apm = create_apm(false, true, true, false);
    EXPECT_EQ(apm->config().noise_suppression_level, c.expected) << c.level.value_or("unset");
    EXPECT_TRUE(apm->config().gain_controller2);
    EXPECT_TRUE(apm->config().adaptive_digital);
    EXPECT_FALSE(apm->config().gain_controller1);
    EXPECT_FALSE(apm->config().input_volume_controller);
    EXPECT_TRUE(apm->config().high_pass_filter);
    EXPECT_FALSE(apm->config().echo_canceller);
    EXPECT_EQ(apm->config().maximum_internal_processing_rate, 48000);
  }
}

TEST(ClassicModule, EchoStartGainChoosesTheLoudspeakerPreset) {
  auto env = environment({});
  // Equality of all fields holds because this environment carries no overrides.
  EXPECT_EQ(create_apm_alt(true, 1.0F)->echo_config(), base_aec3_config(1.0F));
  EXPECT_EQ(create_apm_alt(true, 1.0F)->echo_config().suppressor.dominant_nearend_detection.hold_duration,
            80);
  // 50 is the struct's own default, which shows that the preset was not applied.
  EXPECT_EQ(create_apm_alt(true, 0.03F)->echo_config().suppressor.dominant_nearend_detection.hold_duration,
            50);
  EXPECT_TRUE(create_apm_alt(true, 0.03F)->config().echo_canceller);
  EXPECT_FALSE(create_apm_alt(true, 0.03F)->config().noise_suppression);
}

}  // namespace
}  // namespace brelk::voice_processing
