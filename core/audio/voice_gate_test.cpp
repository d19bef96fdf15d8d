#include "core/audio/voice_gate.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelk::audio_engine {
namespace {

Frame filled(std::int16_t value) {
  Frame f;
  f.fill(value);
  return f;
}

TEST(VoiceGate, ThresholdIsClamped) {
  EXPECT_EQ(VoiceGate::threshold({true, false, 10}), 0.0F);
  EXPECT_EQ(VoiceGate::threshold({true, false, -150}), -100.0F);
}

// Manual threshold: the gate stays open 39 frames after the last loud one and then fades to -25 dB.
TEST(VoiceGate, HangsOpenAfterTheLastWordThenFadesDown) {
  VoiceGate gate;
  gate.reset(true);
  GateSettings settings{true, false, -50};
  SpeechVerdict speech;
  Frame loud = filled(10000);
  EXPECT_TRUE(gate.process(loud, settings, speech, true));
  EXPECT_NEAR(gate.gain(), 1.0F, 1e-6F);
  for (int i = 1; i <= 39; ++i) {
    Frame quiet = filled(1000);
    EXPECT_TRUE(gate.process(quiet, settings, speech, false)) << i;
  }
  Frame quiet = filled(1000);
  EXPECT_FALSE(gate.process(quiet, settings, speech, false));
  for (int i = 0; i < 15; ++i) {
    quiet = filled(1000);
    gate.process(quiet, settings, speech, false);
  }
  EXPECT_NEAR(gate.gain(), kGateFloor, 1e-6F);
  EXPECT_EQ(quiet[479], 56);
}

// With the automatic threshold, voice is the speech decision's flag or a level at or above the marker
// (3 dB over the noise floor as the automatic gain raised it); the manual threshold goes by level alone.
TEST(VoiceGate, VoiceIsTheSpeechFlagOrALevelAtTheMarker) {
  struct Case {
    bool automatic;
    bool speech_flag;
    float level_db;
    bool voice;
  };
  SpeechVerdict speech;
  speech.noise_floor_db = -65;
  for (const Case& c : std::vector<Case>{{true, false, -52, true},
                                         {true, false, -52.5F, false},
                                         {true, true, -100, true},
                                         {false, true, -50.5F, false},
                                         {false, false, -50, true}}) {
    speech.voice = c.speech_flag;
    GateSettings settings{true, c.automatic, -50};
    EXPECT_EQ(VoiceGate::voice_present(settings, speech, c.level_db, 10), c.voice)
        << c.automatic << " " << c.speech_flag << " " << c.level_db;
  }
  EXPECT_EQ(VoiceGate::threshold({true, true, -50}, speech, 10), -52.0F);
  EXPECT_EQ(VoiceGate::threshold({true, false, -50}, speech, 10), -50.0F);
}

TEST(VoiceGate, DisabledGatePassesEverything) {
  VoiceGate gate;
  Frame f = filled(1234);
  EXPECT_TRUE(gate.process(f, {false, true, -50}, SpeechVerdict{}, false));
  EXPECT_EQ(f[0], 1234);
}

// Automatic mode with a high signal-to-noise ratio: a first sound after a quiet spell opens at once.
TEST(VoiceGate, WakesOnAFirstSoundAfterQuiet) {
  VoiceGate gate;
  gate.reset(true);
  GateSettings settings{true, true, -50};
  SpeechVerdict quiet;
  quiet.voice = false;
  quiet.quiet = true;
  Frame f{};
  for (int i = 0; i < 60; ++i) {
    EXPECT_FALSE(gate.process(f, settings, quiet, false));
  }
  SpeechVerdict sound;
  sound.voice = false;
  sound.audible = true;
  sound.high_snr = true;
  EXPECT_TRUE(gate.process(f, settings, sound, false));
}

}  // namespace
}  // namespace brelk::audio_engine
