/*
 * Checks the limiter's contract on whole frames: lengths it refuses, samples it replaces, quiet
 * sound it passes with rounding alone, and loud sound it turns down. Envelope and gain live in the
 * object between calls, so tests that expect unity gain start with a fresh limiter.
 */
#include "core/voice_processing/playback_limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace brelk::voice_processing {
namespace {

using Floats = std::array<float, audio_engine::kFrameSamples>;
using audio_engine::Frame;

Floats sine(float amplitude) {
  Floats f{};
  for (std::size_t i = 0; i < f.size(); ++i) {
    f[i] = amplitude *
           static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / 48000.0));
  }
  return f;
}

TEST(PlaybackLimiter, RefusesAnyOtherLengthAndLeavesTheOutput) {
  PlaybackLimiter limiter;
  std::vector<float> in(479, 1.0F);
  Frame out;
  out.fill(7);
  EXPECT_FALSE(limiter.process(in, out));
  // Each span is checked on its own: here the input is whole and the output one sample short.
  EXPECT_FALSE(limiter.process(Floats{}, std::span<std::int16_t>(out.data(), 479)));
  for (auto s : out) {
    ASSERT_EQ(s, 7);
  }
}

TEST(PlaybackLimiter, NonFiniteSamplesBecomeSilence) {
  PlaybackLimiter limiter;
  Floats in = sine(1000.0F);
  in[10] = std::numeric_limits<float>::quiet_NaN();
  in[11] = std::numeric_limits<float>::infinity();
  in[12] = -std::numeric_limits<float>::infinity();
  Frame out;
  ASSERT_TRUE(limiter.process(in, out));
  EXPECT_EQ(out[10], 0);
  EXPECT_EQ(out[11], 0);
  EXPECT_EQ(out[12], 0);
  // An unchanged neighbour in the same sub-frame shows that the infinities never reached the
  // envelope, where they would have driven the gain to zero.
  EXPECT_EQ(out[20], static_cast<std::int16_t>(std::nearbyint(in[20])));

  Floats nan{};
  nan.fill(std::numeric_limits<float>::quiet_NaN());
  ASSERT_TRUE(limiter.process(nan, out));
  for (auto s : out) {
    ASSERT_EQ(s, 0);
  }
}

TEST(PlaybackLimiter, QuietSoundPassesRoundedToEven) {
  PlaybackLimiter limiter;
  Frame out;
  ASSERT_TRUE(limiter.process(Floats{}, out));
  for (auto s : out) {
    ASSERT_EQ(s, 0);
  }
  Floats halves{};
  halves[0] = 2.5F;
  halves[1] = -3.5F;
  halves[2] = 1000.4F;
  ASSERT_TRUE(limiter.process(halves, out));
  // Ties go to the even integer, as nearbyint does in the default rounding mode.
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], -4);
  EXPECT_EQ(out[2], 1000);
}

// Whatever comes in, nothing leaves beyond the 16-bit range, and a loud stretch is turned down rather
// than clipped.
TEST(PlaybackLimiter, LoudFramesStayInRangeWithoutClipping) {
  PlaybackLimiter limiter;
  Frame out;
  // One limiter runs through rising levels, so each step must be caught while the gain still
  // belongs to the quieter one.
  for (float amplitude : {40000.0F, 100000.0F, 3.0e9F}) {
    Floats in = sine(amplitude);
    ASSERT_TRUE(limiter.process(in, out));
    int at_limit = 0;
    for (auto s : out) {
      // One above the limit leaves room for float rounding.
      ASSERT_LE(std::abs(static_cast<int>(s)), static_cast<int>(PlaybackLimiter::kLimit) + 1);
      at_limit += std::abs(static_cast<int>(s)) >= 32767 ? 1 : 0;
    }
    EXPECT_EQ(at_limit, 0) << amplitude;
  }
}

TEST(PlaybackLimiter, AFreshLimiterRemembersNoLoudFrames) {
  PlaybackLimiter used;
  Frame out;
  ASSERT_TRUE(used.process(sine(200000.0F), out));
  Frame after_loud;
  ASSERT_TRUE(used.process(sine(20000.0F), after_loud));
  auto fresh = new_playback_limiter();
  Frame from_fresh;
  ASSERT_TRUE(fresh->process(sine(20000.0F), from_fresh));
  Floats reference = sine(20000.0F);
  for (std::size_t i = 0; i < from_fresh.size(); ++i) {
    ASSERT_EQ(from_fresh[i], static_cast<std::int16_t>(std::nearbyint(reference[i])));
  }
  // After a peak of 200000 the envelope decays by 0.99 per sub-frame, to about 164000 over the
  // next frame, so the gain stays below 0.2 and the sound is far more than 1 dB quieter.
  EXPECT_LT(audio_engine::level_db(after_loud), audio_engine::level_db(from_fresh) - 1.0F);
}

}  // namespace
}  // namespace brelk::voice_processing
