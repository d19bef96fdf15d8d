/*
 * Checks the synthesised sounds by exact sample counts, by two samples of one tone's envelope, and
 * by the sample range of the ringtone at full and zero volume.
 */
#include "core/audio/tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace brelk::audio_engine {
namespace {

TEST(Tones, LengthsFollowTheirNotes) {
  struct Case {
    std::uint8_t tone;
    std::size_t samples;
  };
  // Each sum lists the tone's notes at 48 samples per millisecond: tone 0 is 60 ms and 90 ms, so
  // 2880 + 4320.
  for (auto [tone, n] : {Case{0, 2880 + 4320}, Case{2, 2880 + 2880 + 4800}, Case{4, 3360 + 3360 + 5760},
                         Case{6, 1680}, Case{7, 1680}, Case{10, 2880 + 4800}}) {
    auto pcm = synth_ui_tone(tone);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->size(), n) << int(tone);
  }
  EXPECT_FALSE(synth_ui_tone(11));
  EXPECT_FALSE(synth_ui_tone(255));
}

TEST(Tones, EnvelopeStartsSilentAndReachesFullLevel) {
  // Tone 7 is a single 660 Hz note whose fade-out starts at sample 672, so neither fade lowers
  // sample 240.
  auto pcm = *synth_ui_tone(7);
  EXPECT_EQ(pcm[0], 0);
  // At sample 240 the fade-in is complete: the sample is the plain sine at 0.14.
  float t = 240.0F / 48000.0F;
  float expected = std::sin(t * static_cast<float>(2.0 * 3.14159265358979 * 660)) * 0.14F * 32767.0F;
  // The tolerance takes up the fraction lost in the cast and the float rounding of the phase.
  EXPECT_NEAR(pcm[240], expected, 2.0F);
}

TEST(Tones, ChimesAndCallSounds) {
  EXPECT_EQ(synth_join_leave_chime(true).size(), 10560u);
  EXPECT_EQ(synth_ring_tone(RingKind::Declined, 80), synth_ring_tone(RingKind::NoAnswer, 80));
  EXPECT_EQ(synth_ring_tone(RingKind::Declined, 80).size(), 86400u);
  EXPECT_EQ(synth_ring_tone(RingKind::Ringback, 80).size(), 48000u);
  EXPECT_EQ(synth_ring_tone(RingKind::Answered, 80).size(), 3840u + 6720u);
  EXPECT_EQ(synth_ring_tone(RingKind::Ended, 80).size(), 4320u + 4320u + 7680u);
  auto loud = synth_ring_tone(RingKind::Ringtone, 100);
  EXPECT_EQ(loud.size(), 76800u);
  // The volume step clamps to a symmetric range, so -32768 must not occur.
  EXPECT_TRUE(std::all_of(loud.begin(), loud.end(), [](std::int16_t s) { return s >= -32767; }));
  auto silent = synth_ring_tone(RingKind::Ringtone, 0);
  EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](std::int16_t s) { return s == 0; }));
}

}  // namespace
}  // namespace brelk::audio_engine
