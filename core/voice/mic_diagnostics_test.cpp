#include "core/voice/mic_diagnostics.h"

#include <gtest/gtest.h>

namespace brelk::voice {
namespace {

MicReadings readings(MicFrameCounters counters, float gain_db = 3.5F) {
  MicReadings now;
  now.counters = counters;
  now.settings.noise = records::NoiseMode::classic;
  now.settings.input_volume = 120;
  now.status.input_name = "USB Mic";
  now.status.microphone_gain_db = gain_db;
  now.status.input_band_hz = 20000;
  now.meter.threshold = -49.6F;
  now.meter.db = -23.4F;
  return now;
}

TEST(MicrophoneStateLine, SumsUpThePathSinceTheLastLine) {
  EXPECT_EQ(
      microphone_state_line({.frames = 500, .gated = 100, .speech = 1, .echo_cut = 1},
                            readings({.frames = 2000, .gated = 475, .speech = 10, .echo_cut = 8})),
      "voice: mic «USB Mic» — noise Classic, agc true, vad true (auto true, threshold -50 dB), volume 120%, "
      "gain +3.5 dB, gated 25% of 1500 frames, level -23 dB, band 20000 Hz, raw false, echo on "
      "(cut 77% of 9 speech frames)");
}

TEST(MicrophoneStateLine, EdgeCases) {
  struct Case {
    const char* what;
    MicFrameCounters previous;
    MicFrameCounters now;
    float gain;
    std::string expected_part;
  };
  const Case cases[] = {
      {"no frames: all zero", {}, {}, 3.5F, "gated 0% of 0 frames"},
      {"no speech frames", {}, {}, 3.5F, "(cut 0% of 0 speech frames)"},
      {"counters that went back count nothing",
       {.frames = 100, .gated = 50},
       {.frames = 10, .gated = 5},
       3.5F,
       "gated 0% of 0 frames"},
      {"a gain of zero", {}, {}, 0.0F, "gain +0.0 dB"},
      {"a gain of negative zero", {}, {}, -0.0F, "gain +0.0 dB"},
      {"a negative gain", {}, {}, -2.0F, "gain -2.0 dB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(microphone_state_line(c.previous, readings(c.now, c.gain)).find(c.expected_part),
              std::string::npos);
  }
}

}  // namespace
}  // namespace brelk::voice
