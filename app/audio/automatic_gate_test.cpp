#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "app/audio/program_stages.h"
#include "base/runtime/clock.h"
#include "core/audio/capture_chain.h"
#include "core/audio/engine_shared.h"
#include "core/audio/test_support.h"
#include "core/voice_processing/test_signals.h"

namespace brelk::app {
namespace {

using audio_engine::Frame;
using audio_engine::kFrameSamples;
using namespace voice_processing::testing_support;
using namespace std::chrono_literals;

constexpr double kNoiseFloor = 0.001;  // about -65 dBFS of steady noise
constexpr std::size_t kQuietStart = 300;
constexpr std::size_t kTail = 100;
// Frames a sound takes to come out of the default chain (look-ahead and the voice worker).
constexpr std::size_t kSlack = 12;

// A sound over the noise floor: where each part of it that has to be heard lies, in frames.
struct Sound {
  std::vector<double> samples;
  std::vector<std::pair<std::size_t, std::size_t>> heard;  // first frame, frame count
};

Sound over_the_floor(std::size_t frames, const std::function<void(Sound&)>& add) {
  Sound sound{std::vector<double>((kQuietStart + frames + kTail) * kFrameSamples), {}};
  Noise noise(5);
  for (auto& s : sound.samples) {
    s = kNoiseFloor * noise.next();
  }
  add(sound);
  return sound;
}

// Ten clicks of 30 ms at speaking level, 700 ms apart.
Sound clicks() {
  return over_the_floor(700, [](Sound& sound) {
    Noise burst(9);
    for (std::size_t c = 0; c < 10; ++c) {
      std::size_t at = kQuietStart + c * 70;
      for (std::size_t n = 0; n < 3 * kFrameSamples; ++n) {
        double t = static_cast<double>(n);
        sound.samples[at * kFrameSamples + n] +=
            0.3 * std::sin(2 * std::numbers::pi * 1000 * t / 48000.0) * std::exp(-t / 500.0) +
            0.1 * burst.next();
      }
      sound.heard.emplace_back(at, 3);
    }
  });
}

// A word's first syllable after a quiet spell; its first 100 ms have to come through.
Sound first_syllable() {
  return over_the_floor(25, [](Sound& sound) {
    for (std::size_t n = 0; n < 25 * kFrameSamples; ++n) {
      sound.samples[kQuietStart * kFrameSamples + n] += 0.7 * voiced(n);
    }
    sound.heard.emplace_back(kQuietStart, 10);
  });
}

// A tone held for 6 s at speaking level, as the window tests play into a microphone.
Sound held_tone() {
  return over_the_floor(600, [](Sound& sound) {
    for (std::size_t n = 0; n < 600 * kFrameSamples; ++n) {
      sound.samples[kQuietStart * kFrameSamples + n] +=
          0.366 * std::sin(2 * std::numbers::pi * 700 * static_cast<double>(n) / 48000.0);
    }
    sound.heard.emplace_back(kQuietStart, 600);
  });
}

struct ChainRun {
  std::vector<Frame> sent;
  float highest_threshold_db = -100;  // the meter's marker while the sound played
};

// The program's chain with the default settings; `gate` off gives what the same chain sends ungated.
ChainRun through_the_chain(const Sound& sound, bool gate) {
  rt::VirtualClock clock;
  audio_engine::EngineShared shared(clock, program_processing_stages());
  auto call = std::make_shared<audio_engine::testing::RecordingCallSource>();
  {
    std::lock_guard lock(shared.settings_mutex);
    shared.voice_settings = records::AudioSettings{};
    shared.voice_settings.vad_enabled = gate;
  }
  shared.call_source = call;
  ChainRun run;
  const std::size_t frames = sound.samples.size() / kFrameSamples;
  for (std::size_t f = 0; f < frames; ++f) {
    Frame frame = to_frame(sound.samples, f);
    audio_engine::process_capture_frame(shared, frame);
    clock.advance(10ms);
    if (f >= kQuietStart && f < frames - kTail) {
      std::lock_guard lock(shared.meter_mutex);
      run.highest_threshold_db = std::max(run.highest_threshold_db, shared.meter.threshold);
    }
  }
  run.sent = std::move(call->frames);
  return run;
}

double energy_of(const std::vector<Frame>& frames, std::size_t first, std::size_t count) {
  double sum = 0;
  for (std::size_t f = first; f < first + count + kSlack; ++f) {
    sum += energy(frames[f]);
  }
  return sum;
}

// The automatic gate over a steady noise floor: what is sent of each sound at speaking level is what the
// same chain sends with the gate off, and the meter's marker stays where speech passes it.
TEST(AutomaticGate, SoundsAtSpeakingLevelComeThroughOverANoiseFloor) {
  struct Case {
    const char* name;
    Sound sound;
    bool steady;  // long enough for the noise floor to follow it, were it taken for background
  };
  const std::vector<Case> cases{{"clicks", clicks(), false},
                                {"first syllable", first_syllable(), false},
                                {"held tone", held_tone(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChainRun gated = through_the_chain(c.sound, true);
    ChainRun ungated = through_the_chain(c.sound, false);
    ASSERT_EQ(gated.sent.size(), ungated.sent.size());
    int passed = 0;
    double sent_energy = 0;
    std::size_t sent_frames = 0;
    for (auto [first, count] : c.sound.heard) {
      sent_energy += energy_of(ungated.sent, first, count);
      sent_frames += count + kSlack;
      double cut = db_ratio(energy_of(ungated.sent, first, count), energy_of(gated.sent, first, count));
      passed += cut < 3.0 ? 1 : 0;
      EXPECT_LT(cut, 3.0) << "the sound at frame " << first << " lost " << cut << " dB to the gate";
    }
    EXPECT_EQ(passed, static_cast<int>(c.sound.heard.size()));
    // The marker stays well below a steady sound at speaking level: speech at that level passes it.
    double sent_db =
        db_ratio(sent_energy / static_cast<double>(sent_frames * kFrameSamples), 32768.0 * 32768.0);
    if (c.steady) {
      EXPECT_LT(gated.highest_threshold_db, sent_db - 6.0) << "sent at " << sent_db << " dBFS";
    }
  }
}

}  // namespace
}  // namespace brelk::app
