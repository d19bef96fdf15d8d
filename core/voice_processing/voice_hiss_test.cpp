/*
 * Drives the filter frame by frame with generated signals and compares its output with the input
 * one frame earlier, or their energies over many frames. The speech probability passed in decides
 * which frames may be learned as noise.
 */
#include "core/voice_processing/voice_hiss.h"

#include <gtest/gtest.h>

#include "core/voice_processing/test_signals.h"

namespace brelk::voice_processing {
namespace {

using namespace testing_support;

Frame noise_frame(Noise& noise, double amplitude) {
  Frame f{};
  for (auto& s : f) {
    s = audio_engine::round_to_i16(static_cast<float>(amplitude * noise.next()));
  }
  return f;
}

// A probability of 0 over 100 frames would permit learning from the 30th on, so the count stays 0
// only because all-zero input skips the spectrum work.
TEST(HissFilter, ZerosAfterZerosStayZerosAndLearnNothing) {
  auto filter = new_hiss_filter();
  for (int i = 0; i < 100; ++i) {
    Frame f{};
    filter_hiss(*filter, f, 0.0F);
    ASSERT_EQ(f, Frame{});
  }
  EXPECT_EQ(filter->noise_frames(), 0U);
}

// Four learned frames are one short of the five that switch the gains on, hence the exact
// comparison.
TEST(HissFilter, BeforeItKnowsTheNoiseTheOutputIsTheInputOneFrameLate) {
  HissFilter filter;
  Noise noise(2);
  Frame previous{};
  for (int i = 0; i < 60; ++i) {
    Frame in = noise_frame(noise, 3000);
    Frame out = in;
    filter.process(out, i < 33 ? 0.0F : 1.0F);  // noise-only frames start at the 30th: 4 of them
    ASSERT_EQ(out, previous) << i;
    previous = in;
  }
  EXPECT_EQ(filter.noise_frames(), 4U);
}

// Here the gains are computed, but the learned level must stay below kNoiseMin for each bin to
// keep gain 1 and the output to match exactly.
TEST(HissFilter, BinsWithLittleNoiseAreNeverAttenuated) {
  HissFilter filter;
  Noise noise(4);
  Frame previous{};
  for (int i = 0; i < 200; ++i) {
    Frame in = noise_frame(noise, 1.4);
    Frame out = in;
    filter.process(out, 0.0F);
    ASSERT_EQ(out, previous) << i;
    previous = in;
  }
  EXPECT_GT(filter.noise_frames(), 100U);
}

TEST(HissFilter, SteadyHissGoesDownTheVoiceStays) {
  HissFilter filter;
  Noise noise(6);
  double hiss_in = 0, hiss_out = 0, voice_in = 0, voice_out = 0;
  std::vector<double> signal(500 * kFrameSamples);
  for (std::size_t n = 0; n < signal.size(); ++n) {
    signal[n] = (n >= 300 * kFrameSamples ? voiced(n) : 0.0) + 0.03 * noise.next();
  }
  for (std::size_t f = 0; f < 500; ++f) {
    Frame in = to_frame(signal, f);
    Frame out = in;
    bool talking = f >= 300;
    filter.process(out, talking ? 0.95F : 0.02F);
    // Hiss is measured once the estimate has had 171 learning frames, and the voice 20 frames
    // after its onset. The sums run over 100 and 180 frames, so the one-frame delay of the output
    // hardly shifts the ratios.
    if (f >= 200 && f < 300) {
      hiss_in += energy(in);
      hiss_out += energy(out);
    } else if (f >= 320) {
      voice_in += energy(in);
      voice_out += energy(out);
    }
  }
  EXPECT_GE(db_ratio(hiss_in, hiss_out), 10.0);
  EXPECT_LE(std::abs(db_ratio(voice_in, voice_out)), 3.0);
}

}  // namespace
}  // namespace brelk::voice_processing
