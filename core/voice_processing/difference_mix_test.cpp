/*
 * Checks the low-pass taps and the blend built on them by sending whole signals through a fresh
 * mixer, frame by frame, and comparing the joined output with the dry input 462 samples earlier.
 * The processed voice is either a delayed copy of the dry one or silence, which makes the expected
 * result computable by hand.
 */
#include "core/voice_processing/difference_mix.h"

#include <gtest/gtest.h>

#include <numbers>

#include "core/voice_processing/test_signals.h"

namespace brelk::voice_processing {
namespace {

using namespace testing_support;

std::vector<std::int16_t> run(const std::vector<double>& dry, int processed_delay, float weight,
                              bool zero_processed) {
  DifferenceMix mix(lowpass_2500_taps());
  std::vector<std::int16_t> out;
  std::size_t frames = dry.size() / kFrameSamples;
  for (std::size_t f = 0; f < frames; ++f) {
    Frame d = to_frame(dry, f);
    Frame p{};
    for (std::size_t i = 0; i < kFrameSamples && !zero_processed; ++i) {
      // Signed, because the first processed_delay samples lie before the start of the signal and
      // must become 0 instead of a wrapped index.
      auto n = static_cast<long>(f * kFrameSamples + i) - processed_delay;
      p[i] = n < 0
                 ? 0
                 : audio_engine::round_to_i16(static_cast<float>(dry[static_cast<std::size_t>(n)] * 32768.0));
    }
    Frame o{};
    mix_filtered_difference(mix, d, p, weight, o);
    out.insert(out.end(), o.begin(), o.end());
  }
  return out;
}

std::vector<double> random_signal(std::size_t frames) {
  Noise noise(9);
  std::vector<double> s(frames * kFrameSamples);
  for (auto& v : s) {
    v = 0.3 * noise.next();
  }
  return s;
}

TEST(DifferenceMix, TapsAreALowPassOfUnityGain) {
  auto h = lowpass_2500_taps();
  double sum = 0;
  for (float v : h) {
    sum += v;
  }
  EXPECT_NEAR(sum, 1.0, 1e-5);
  // The window and the sinc are symmetric about tap 128, which gives the filter its constant
  // delay.
  EXPECT_NEAR(h[0], h[256], 1e-9);
  EXPECT_GT(h[128], h[100]);
}

TEST(DifferenceMix, WeightZeroIsAPureDelay) {
  auto dry = random_signal(10);
  auto out = run(dry, 334, 0.0F, false);
  for (std::size_t n = 0; n < out.size(); ++n) {
    auto expected =
        n < 462 ? std::int16_t{0} : audio_engine::round_to_i16(static_cast<float>(dry[n - 462] * 32768.0));
    ASSERT_EQ(out[n], expected) << n;
  }
}

// The processed voice equals the dry one 334 samples late, so the difference under the filter is
// zero and even full weight must return the delayed dry voice, give or take one step of rounding.
TEST(DifferenceMix, AlignedInputsMeetOnTheDelayedDryVoice) {
  auto dry = random_signal(10);
  auto out = run(dry, 334, 1.0F, false);
  for (std::size_t n = 0; n < out.size(); ++n) {
    auto expected = n < 462 ? 0 : audio_engine::round_to_i16(static_cast<float>(dry[n - 462] * 32768.0));
    ASSERT_LE(std::abs(out[n] - expected), 1) << n;
  }
}

TEST(DifferenceMix, OnlyTheLowBandTakesTheProcessedVoice) {
  std::vector<double> dry(40 * kFrameSamples);
  for (std::size_t n = 0; n < dry.size(); ++n) {
    double t = static_cast<double>(n) / 48000.0;
    dry[n] = 0.2 * std::sin(2 * std::numbers::pi * 500 * t) + 0.2 * std::sin(2 * std::numbers::pi * 8000 * t);
  }
  auto out = run(dry, 334, 1.0F, true);  // the processed voice is silence
  double low = 0, high = 0;
  // The first 20 frames are left out so that the delay and the filter hold nothing but the steady
  // tones.
  for (std::size_t n = 20 * kFrameSamples; n < out.size(); ++n) {
    double t = static_cast<double>(n - 462) / 48000.0;
    low += out[n] * std::sin(2 * std::numbers::pi * 500 * t);
    high += out[n] * std::sin(2 * std::numbers::pi * 8000 * t);
  }
  double samples = static_cast<double>(out.size() - 20 * kFrameSamples);
  // Twice the mean of output times sine is the amplitude of that tone. Of 6553.6 going in, less
  // than about 66 may remain at 500 Hz, while 8000 Hz must keep its level within about 131.
  EXPECT_LT(std::abs(low) * 2 / samples, 0.01 * 0.2 * 32768);
  EXPECT_NEAR(high * 2 / samples, 0.2 * 32768, 0.02 * 0.2 * 32768);
}

}  // namespace
}  // namespace brelk::voice_processing
