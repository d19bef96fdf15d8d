/*
 * Checks both RNNoise weight sets on made-up signals: noise must drop, a voiced sound must
 * survive, and states must be independent across threads. The level tests share one helper, which
 * pushes a whole signal through a new state frame by frame and compares levels with the delay
 * removed. The thread test compares raw output samples instead.
 */
#include "core/voice_models/rnnoise.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>
#include <vector>

#include "core/voice_models/test_signals.h"

namespace brelk::voice_models {
namespace {

// The levels leave out the first second, while the mean probability covers all frames.
struct Levels {
  double in_db;
  double out_db;
  float mean_probability;
};

// Runs the signal through a fresh state and measures input and output after the first second (the
// network's noise estimate settles), with the output's one-frame delay taken into account.
Levels run(RnnoiseWeights weights, const std::vector<float>& signal) {
  auto rnnoise = Rnnoise::create(weights);
  EXPECT_NE(rnnoise, nullptr);
  std::vector<float> out(signal.size());
  double p_sum = 0;
  std::size_t frames = signal.size() / kFrame;
  for (std::size_t f = 0; f < frames; ++f) {
    std::span<const float, kFrame> in(signal.data() + f * kFrame, kFrame);
    std::span<float, kFrame> o(out.data() + f * kFrame, kFrame);
    p_sum += rnnoise->process(in, o);
  }
  // 100 frames are 48000 samples. The signal must be longer than 101 frames, or the unsigned
  // lengths below would wrap.
  std::size_t skip = 100 * kFrame;
  // For 192000 samples the input covers 48000 to 191519 and the output 48480 to 191999: equally
  // long and one frame apart, so both hold the same stretch of sound.
  std::span<const float> in_tail(signal.data() + skip, signal.size() - skip - kFrame);
  std::span<const float> out_tail(out.data() + skip + kFrame, signal.size() - skip - kFrame);
  return {test_signals::db(in_tail), test_signals::db(out_tail), static_cast<float>(p_sum / frames)};
}

class RnnoiseWeightsTest : public ::testing::TestWithParam<RnnoiseWeights> {};

TEST_P(RnnoiseWeightsTest, TakesWhiteNoiseAtLeastThirtyDecibelsDown) {
  Levels l = run(GetParam(), test_signals::white_noise(4.0, 0.05, 7));
  // 30 dB is an amplitude ratio of about 1 to 32.
  EXPECT_LT(l.out_db, l.in_db - 30.0) << "in " << l.in_db << " dB, out " << l.out_db << " dB";
}

TEST_P(RnnoiseWeightsTest, KeepsAVoicedSound) {
  Levels l = run(GetParam(), test_signals::voiced(4.0, 0.1));
  // A loss of up to 6 dB, about half the amplitude, is accepted; the probability also has to call
  // the sound speech.
  EXPECT_GT(l.out_db, l.in_db - 6.0) << "in " << l.in_db << " dB, out " << l.out_db << " dB";
  EXPECT_GT(l.mean_probability, 0.5F);
}

INSTANTIATE_TEST_SUITE_P(BothSets, RnnoiseWeightsTest,
                         ::testing::Values(RnnoiseWeights::small, RnnoiseWeights::large),
                         [](const auto& case_info) {
                           return case_info.param == RnnoiseWeights::small ? "small" : "large";
                         });

TEST(RnnoiseTest, StatesOnTwoThreadsDoNotDisturbEachOther) {
  std::vector<float> noise = test_signals::white_noise(1.0, 0.05, 3);
  // Each call makes its own state, and the noise is only read, so the threads share nothing they
  // write to.
  auto once = [&] {
    auto r = Rnnoise::create(RnnoiseWeights::small);
    std::vector<float> out(noise.size());
    for (std::size_t f = 0; f < noise.size() / kFrame; ++f) {
      r->process(std::span<const float, kFrame>(noise.data() + f * kFrame, kFrame),
                 std::span<float, kFrame>(out.data() + f * kFrame, kFrame));
    }
    return out;
  };
  std::vector<float> alone = once();
  std::vector<float> a;
  std::vector<float> b;
  std::thread ta([&] { a = once(); });
  std::thread tb([&] { b = once(); });
  ta.join();
  tb.join();
  // Exact equality is meant: the same input through a fresh state must give the same floats, so
  // any leak between states shows up.
  EXPECT_EQ(a, alone);
  EXPECT_EQ(b, alone);
}

}  // namespace
}  // namespace brelk::voice_models
