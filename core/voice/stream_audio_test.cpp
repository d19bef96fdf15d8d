/*
 * Steps a StreamAudio by hand, without clock or threads, and compares the stored gains and the
 * duck gain with values worked out from the attack and release rates.
 */
#include "core/voice/stream_audio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brelk::voice {
namespace {

TEST(StreamAudio, DucksFastWhileOthersSpeakAndComesBackSlowly) {
  StreamAudio audio;
  auto gain = audio.add_source("TR_a");
  audio.step(false);
  EXPECT_EQ(gain->load(), 1000u);
  for (int i = 0; i < 10; ++i) {  // 200 ms of someone speaking at the default strength 50
    audio.step(true);
  }
  // Each step leaves 0.8 of the distance to 0.5, so after ten steps about 0.054 remains and the
  // gain is near 0.554.
  EXPECT_NEAR(audio.duck_gain(), 0.5F + 0.5F * std::pow(0.8F, 10.0F), 1e-4);
  EXPECT_LT(gain->load(), 560u);
  EXPECT_GT(gain->load(), 500u);
  for (int i = 0; i < 45; ++i) {  // 900 ms of quiet: about 90 % back
    audio.step(false);
  }
  // A release step leaves 0.95 of the distance to 1.0; after 45 steps about a tenth of 0.446 is
  // left, which gives roughly 0.956.
  EXPECT_GT(audio.duck_gain(), 0.94F);
}

TEST(StreamAudio, VolumesMutesAndStrengthShapeTheGains) {
  StreamAudio audio;
  auto loud = audio.add_source("TR_loud");
  auto louder = audio.add_source("TR_louder");
  auto muted = audio.add_source("TR_muted");
  auto plain = audio.add_source("TR_plain");
  audio.set_volume("TR_loud", 150, false);
  audio.set_volume("TR_louder", 300, false);  // kept at 200
  audio.set_volume("TR_muted", 100, true);
  audio.step(false);
  EXPECT_EQ(loud->load(), 1500u);
  EXPECT_EQ(louder->load(), 2000u);
  EXPECT_EQ(muted->load(), 0u);
  EXPECT_EQ(plain->load(), 1000u);

  audio.set_ducking(true, 400);  // counts as 100: the sound fades out
  for (int i = 0; i < 200; ++i) {
    audio.step(true);
  }
  // The duck gain itself only comes close to 0; rounding to whole per cent makes the stored gain
  // exactly 0.
  EXPECT_EQ(plain->load(), 0u);
  audio.set_ducking(false, 50);  // off: back at the release rate
  // One release step from nearly 0 gives about 0.05, although someone still speaks.
  audio.step(true);
  EXPECT_GT(audio.duck_gain(), 0.0F);
  EXPECT_LT(audio.duck_gain(), 0.1F);
}

TEST(StreamAudio, AStreamsVolumeReadsAsSetAndDefaultsToFullUnmuted) {
  StreamAudio audio;
  EXPECT_EQ(audio.volume_of("TR_a").volume, 100u);
  EXPECT_FALSE(audio.volume_of("TR_a").muted);
  audio.set_volume("TR_a", 300, true);
  EXPECT_EQ(audio.volume_of("TR_a").volume, 200u);
  EXPECT_TRUE(audio.volume_of("TR_a").muted);
  EXPECT_EQ(audio.volume_of("TR_b").volume, 100u);
}

}  // namespace
}  // namespace brelk::voice
