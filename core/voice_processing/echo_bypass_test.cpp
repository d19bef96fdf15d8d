/*
 * Drives the decision with constant or synthetic levels, one call per frame, and checks when the
 * bypass engages, when echo ends it and what the fade does to the samples. Raw and processed
 * frames hold different constant values, so the output shows directly which of them is heard.
 */
#include "core/voice_processing/echo_bypass.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brelk::voice_processing {
namespace {

using audio_engine::Frame;

// With every bit set, the far end passes the test for more than 25 active bits.
constexpr std::uint32_t kFarActive = 0xFFFFFFFFU;

Frame filled(std::int16_t value) {
  Frame f;
  f.fill(value);
  return f;
}

TEST(EchoBypass, AQuietFarEndOnlyMovesTheNoiseFloor) {
  EchoBypass s;
  Frame raw = filled(100);
  for (int i = 0; i < 50; ++i) {
    Frame out = filled(50);
    EXPECT_FALSE(decide_echo_bypass(s, {0, -100, 0.0F, -50.0F, -52.0F}, raw, out));
    EXPECT_EQ(out, filled(50));
  }
  EXPECT_EQ(s.quiet, 0);
  EXPECT_EQ(s.heard, 0);
  EXPECT_EQ(s.loud, 0);
  EXPECT_EQ(s.cancelled, 0);
  EXPECT_EQ(s.hits, 0U);
  EXPECT_EQ(s.floor_updates, 50U);
  // The first update has rate 1 and moves the floor from -60 straight to the microphone's -50.
  EXPECT_NEAR(s.noise_floor, -50.0F, 0.5F);
}

// Headphones: the far end speaks, the microphone stays at its floor. After 60 counted frames the bypass
// engages once and the output fades to the raw microphone over 5 frames, a frame late.
TEST(EchoBypass, EngagesWhenTheMicrophoneHearsNothingOfTheFarEnd) {
  EchoBypass s;
  Frame raw = filled(1000);
  Frame processed = filled(-1000);
  // Quiet frames count after 30 floor updates, so 40 silent ones prepare the floor.
  for (int i = 0; i < 40; ++i) {
    Frame out = processed;
    decide_echo_bypass(s, {0, -100, 0.0F, -60.0F, -60.0F}, raw, out);
  }
  int engaged_at = -1;
  for (int i = 0; i < 60; ++i) {
    Frame out = processed;
    if (decide_echo_bypass(s, {kFarActive, -20.0F, 0.0F, -60.0F, -60.0F}, raw, out)) {
      EXPECT_EQ(engaged_at, -1);
      engaged_at = i;
    }
  }
  EXPECT_EQ(engaged_at, 59);
  EXPECT_TRUE(s.bypass);
  std::vector<float> mixes;
  Frame out;
  for (int i = 0; i < 6; ++i) {
    out = processed;
    EXPECT_FALSE(decide_echo_bypass(s, {kFarActive, -20.0F, 0.0F, -60.0F, -60.0F}, raw, out));
    mixes.push_back(s.mix);
  }
  EXPECT_NEAR(mixes[0], 0.6F, 1e-5);  // the engaging frame already moved to 0.8
  EXPECT_NEAR(mixes[3], 0.0F, 1e-5);
  EXPECT_EQ(out, raw);
}

TEST(EchoBypass, EchoFollowingTheFarEndTurnsTheBypassOff) {
  EchoBypass s = EchoBypass::for_start(true);
  Frame raw = filled(1000);
  Frame processed = filled(-1000);
  auto far_db = [](int f) {
    // Stays between -37 and -13 dB, above the -40 that counts as active, and its irregular course
    // lets the true lag stand out.
    return -25.0F + 12.0F * static_cast<float>(std::sin(f * 0.7) * std::cos(f * 0.23));
  };
  int off_at = -1;
  for (int f = 0; f < 140 && off_at < 0; ++f) {
    float mic = far_db(f - 2) - 10.0F;  // the far end, two frames later and 10 dB down
    Frame out = processed;
    // A speech probability of 0.5 keeps the quiet and heard counters still, and equal microphone
    // and processed levels count nothing as cancelled, so the correlation alone can end the
    // bypass.
    decide_echo_bypass(s, {kFarActive, far_db(f), 0.5F, mic, mic}, raw, out);
    if (!s.bypass) {
      off_at = f;
    }
  }
  EXPECT_EQ(off_at, 99);  // checks at the 90th, 95th and 100th frame
  EXPECT_EQ(s.last_lag, 2U);
  Frame out;
  // The frame that ended the bypass already moved the mix to 0.2; four more reach 1 and the fifth
  // is the processed frame unchanged.
  for (int f = 0; f < 5; ++f) {
    out = processed;
    decide_echo_bypass(s, {kFarActive, far_db(f), 0.5F, -30, -30}, raw, out);
  }
  EXPECT_EQ(s.mix, 1.0F);
  EXPECT_EQ(out, processed);
}

TEST(EchoBypass, NoEchoCheckEarlyOrOnAQuietMicrophone) {
  struct Case {
    const char* what;
    int frames;
    float mic_db;
  };
  for (const auto& c :
       {Case{"before 90 frames", 89, -20.0F}, Case{"microphone below -50 dBFS", 200, -51.0F}}) {
    EchoBypass s = EchoBypass::for_start(true);
    Frame raw{};
    for (int f = 0; f < c.frames; ++f) {
      Frame out{};
      float far = f % 2 == 0 ? -20.0F : -30.0F;
      // The half-decibel wobble moves in step with the far end, so a check that got as far as the
      // correlation would score a hit.
      decide_echo_bypass(s, {kFarActive, far, 0.5F, c.mic_db + (f % 2 == 1 ? 0.0F : 0.5F), c.mic_db}, raw,
                         out);
    }
    EXPECT_TRUE(s.bypass) << c.what;
    EXPECT_EQ(s.hits, 0U) << c.what;
  }
}

}  // namespace
}  // namespace brelk::voice_processing
