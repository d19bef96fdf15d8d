#include "core/audio/speech_activity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace brelk::audio_engine {
namespace {

Frame sine_frame(double amplitude, std::size_t frame) {
  Frame f{};
  for (std::size_t i = 0; i < kFrameSamples; ++i) {
    double n = static_cast<double>(frame * kFrameSamples + i);
    f[i] = static_cast<std::int16_t>(amplitude * 32767 * std::sin(2 * std::numbers::pi * 700 * n / 48000.0));
  }
  return f;
}

// A steady sound that the speech estimate does not take for speech is background only below the
// speaking level: the floor stops 20 dB under the assumed -26 dBFS, or under the user's own speech.
TEST(SpeechActivity, TheNoiseFloorStaysUnderTheSpeakingLevel) {
  struct Case {
    double spoken;  // amplitude of a word heard first, 0 for none
    float highest_floor_db;
  };
  for (const Case& c : {Case{0, -46}, Case{0.05, -49}}) {
    SpeechActivity activity;
    std::size_t n = 0;
    if (c.spoken > 0) {
      activity.decide(sine_frame(c.spoken, n++), {0.9F, true}, 0);  // -29 dBFS of speech
    }
    for (int i = 0; i < 1000; ++i) {
      activity.decide(sine_frame(0.366, n++), {0.0F, true}, 0);  // -12 dBFS, steady
    }
    EXPECT_LE(activity.noise_floor_db(), c.highest_floor_db + 0.1F) << c.spoken;
    EXPECT_TRUE(activity.noise_known());
  }
}

}  // namespace
}  // namespace brelk::audio_engine
