// The engine on the real test sound server (scripts/with-test-services): null sinks stand in for
// speakers, their monitors for microphones.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "base/runtime/clock.h"
#include "core/audio/engine.h"
#include "platform/audio/pulse/fixture.h"
#include "platform/audio/pulse/test_support.h"

namespace brelk::audio_engine {
namespace {

using namespace std::chrono_literals;
using audio::testing::Collector;
using audio::testing::TestSink;
using audio::testing::TonePlayer;

class CollectingCallSource final : public CallAudioSource {
 public:
  // Samples are widened to double but keep their 16-bit scale, so a reader has to pass a frame
  // through scaled() before measuring it. Every frame is accepted.
  Result<void> push_frame(const Frame& frame) override {
    frames.add(std::vector<double>(frame.begin(), frame.end()));
    return {};
  }
  Collector<std::vector<double>> frames;
};

// Dividing by 32768 maps 16-bit values to -1 up to just under 1: 16384 becomes 0.5 and -32768
// becomes -1.
std::vector<double> scaled(const std::vector<double>& frame) {
  std::vector<double> out;
  for (double s : frame) {
    out.push_back(s / 32768.0);
  }
  return out;
}

class EnginePulse : public audio::testing::PulseTest {
 protected:
  // The engine is built on *devices_, which the base fixture sets up, so the base SetUp has to run
  // first. Without devices engine_ stays null, and the test bodies need it set.
  void SetUp() override {
    PulseTest::SetUp();
    if (devices_) {
      engine_ = std::make_shared<AudioEngine>(*devices_, rt::real_clock(), pass_through_stages());
    }
  }
  // Drops the fixture's engine while the fixture's other members, among them the devices it was
  // built on, still exist.
  void TearDown() override { engine_.reset(); }

  // With noise handling and the voice gate both off, processing_delay() gives 0 and a steady test
  // tone is not judged as speech or background.
  void use(const std::string& input, const std::string& output) {
    records::AudioSettings settings;
    settings.input = input;
    settings.output = output;
    settings.noise = records::NoiseMode::off;
    settings.vad_enabled = false;
    engine_->apply_engine_settings(settings);
  }

  std::shared_ptr<AudioEngine> engine_;
};

TEST_F(EnginePulse, ATonePlayedIntoASinkIsCapturedFromItsMonitor) {
  TestSink sink;
  ASSERT_TRUE(sink.module.loaded());
  use(sink.monitor(), "");
  auto call = std::make_shared<CollectingCallSource>();
  engine_->set_call_audio_source(call);
  ASSERT_TRUE(engine_->acquire_microphone());
  TonePlayer tone(sink.name, 440);
  bool heard = call->frames.wait_until([](const auto& frames) {
    // The size check keeps back() off an empty collection and lets 20 frames, about 200 ms, pass
    // as start-up. After that only the newest frame counts: it must be mostly 440 Hz and louder
    // than -30 dBFS.
    return frames.size() > 20 && audio::testing::tone_share(scaled(frames.back()), 440, 48000) > 0.9 &&
           audio::testing::rms_dbfs(scaled(frames.back())) > -30;
  });
  EXPECT_TRUE(heard);
  auto status = engine_->audio_status();
  EXPECT_TRUE(status.input_running);
  EXPECT_FALSE(status.input_missing);
  EXPECT_EQ(status.host, "PulseAudio");
  EXPECT_GT(engine_->mic_level().db, -30.0F);
  engine_->set_call_audio_source(nullptr);
  engine_->release_microphone();
}

TEST_F(EnginePulse, PlaybackReachesTheChosenSink) {
  TestSink sink;
  ASSERT_TRUE(sink.module.loaded());
  use("", sink.name);
  ASSERT_TRUE(engine_->acquire_output());
  EXPECT_EQ(engine_->audio_status().output_rate, 48000u);

  // The sink's monitor, recorded beside the engine.
  Collector<std::vector<double>> heard;
  audio::StreamOptions options;
  options.device_id = sink.monitor();
  // The i16 format must match the int16_t view the callback takes of each block, and the rate must
  // match the 48000 given to tone_share below.
  options.config = {48000, 1, audio::SampleFormat::i16};
  // The callback holds a reference to `heard`, which is declared before `monitor` and so outlives
  // it even when an ASSERT ends the test early.
  auto monitor = devices_->open_capture(options, {[&](const audio::SampleBlock& block) {
                                                    std::vector<double> period;
                                                    for (auto s : block.samples<const std::int16_t>()) {
                                                      period.push_back(s / 32768.0);
                                                    }
                                                    heard.add(std::move(period));
                                                  },
                                                  {}});
  ASSERT_TRUE(monitor);
  ASSERT_TRUE((*monitor)->start());
  // Three seconds of a 660 Hz sine peaking at 16000, about half of full scale. Recording has
  // already started, so the beginning of the tone is not lost.
  std::vector<std::int16_t> tone(48000 * 3);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<std::int16_t>(16000 * std::sin(2 * 3.141592653589793 * 660 * i / 48000.0));
  }
  engine_->play_pcm(tone);
  // Only the newest period is judged, so silence recorded before the tone arrived does not spoil
  // the result.
  EXPECT_TRUE(heard.wait_until([](const auto& periods) {
    return !periods.empty() && audio::testing::tone_share(periods.back(), 660, 48000) > 0.9;
  }));
  monitor->reset();
  engine_->release_output();
  EXPECT_FALSE(engine_->audio_status().output_running);
}

TEST_F(EnginePulse, ALostMicrophoneIsOpenedAgainOnTheDefault) {
  auto sink = std::make_unique<TestSink>();
  ASSERT_TRUE(sink->module.loaded());
  use(sink->monitor(), "");
  ASSERT_TRUE(engine_->acquire_microphone());
  EXPECT_EQ(engine_->audio_status().input_generation, 1u);
  // Takes the chosen device away while the microphone is still held; generation 1 was the first
  // opening.
  sink->module.unload();
  auto deadline = std::chrono::steady_clock::now() + audio::testing::kDeadline;
  // A timeout just ends the loop; the generation check after it is what fails the test.
  while (engine_->audio_status().input_generation < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  auto status = engine_->audio_status();
  EXPECT_EQ(status.input_generation, 2u);
  // Missing and running hold together here: the chosen device is gone, yet capture goes on from
  // another one.
  EXPECT_TRUE(status.input_missing);
  EXPECT_TRUE(status.input_running);
  engine_->release_microphone();
}

}  // namespace
}  // namespace brelk::audio_engine
