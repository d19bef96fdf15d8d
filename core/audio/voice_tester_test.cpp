/*
 * Drives the voice test on a fake host whose clock the tests advance in 10 ms steps, so seconds of
 * recording pass without real waiting. Each step delivers microphone sound while a capture is open
 * and then runs the coroutines that became due. The cases follow a recording from its start to the
 * saved files, then its interruptions: a cancel during a save, changed settings, a playback
 * overlapping the next recording, and a heavy suppressor that is late, absent or too slow. The
 * Opus round trip and the WAV header are checked directly, without the host.
 */
#include "core/audio/voice_tester.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>

#include "base/fs/atomic_file.h"
#include "base/log/test_temp_dir.h"
#include "base/runtime/task.h"
#include "base/runtime/test_support.h"
#include "core/audio/opus_round_trip.h"
#include "core/audio/test_support.h"
#include "core/audio/wav.h"

namespace brelk::audio_engine {
namespace {

using namespace std::chrono_literals;

using testing::store;

struct VoiceTestFixture : ::testing::Test {
  boost::asio::io_context io;
  testing::FakeHost host;
  InlineBlocking blocking;
  log::testing_support::TempDir documents;
  std::vector<std::string> phases;
  EmitEvent emit = [this](std::string_view event, const nlohmann::json& payload) {
    // `checks` sends through the same function, so events with another name are left out of
    // `phases`.
    if (event == "brelk://voice-test")
      phases.push_back(payload.at("phase"));
  };
  std::shared_ptr<MicChecks> checks =
      std::make_shared<MicChecks>(host.engine, blocking, host.clock, io.get_executor(), emit);
  // Runs inside a save, where it reads the documents folder.
  std::function<void()> on_documents;
  VoiceTest test{host.engine, checks, blocking, host.clock, emit, [this] {
                   if (on_documents) {
                     on_documents();
                   }
                   return documents.path();
                 }};
  testing::SineSource sine{host.mic_config, 440, 0.5};

  // Sound goes in before the clock moves, so a poll that wakes in this step sees it. Before the
  // microphone is acquired there is no open capture and time just passes.
  void tick() {
    if (host.devices.open_captures() > 0) {
      host.devices.deliver("", sine.period());
    }
    rt::testing::advance_and_run(host.clock, io, 10ms);
  }
  // 2000 ticks are 20 seconds of fake time, beyond the 9 second limit of the shortest recording; a
  // task that hangs comes back as an error instead of blocking the test.
  Result<void> run(rt::Task<Result<void>> task, int ticks = 2000) {
    std::optional<Result<void>> result;
    rt::spawn(io.get_executor(), store(&result, std::move(task)), "voice test");
    for (int i = 0; i < ticks && !result; ++i)
      tick();
    return result ? *result : fail("still running");
  }
};

TEST_F(VoiceTestFixture, RecordsThreeAlignedVersionsAndSavesThem) {
  ASSERT_TRUE(run(test.record(3)));
  EXPECT_EQ(phases.back(), "ready");
  // The default noise mode has no back end to wait for, so no `preparing` comes first.
  EXPECT_EQ(phases.front(), "recording");
  EXPECT_EQ(host.engine->microphone_users(), 0u);
  EXPECT_EQ(host.engine->output_users(), 0u);
  EXPECT_FALSE(host.engine->shared().voice_test_capture);

  auto folder = test.save();
  ASSERT_TRUE(folder) << folder.error().chain_text();
  for (const char* name : {"microphone.wav", "processed.wav", "heard.wav"}) {
    auto bytes = fs::read_file(std::filesystem::path(*folder) / name);
    ASSERT_TRUE(bytes);
    // The request for 3 seconds was raised to 5, so each file has 44 + 480000 = 480044 bytes. The
    // equal sizes also show that the delay samples were cut from the processed sound.
    EXPECT_EQ(bytes->size(), 44u + 5u * 48000u * 2u) << name;
  }
  auto metadata = nlohmann::json::parse(*fs::read_file(std::filesystem::path(*folder) / "metadata.json"));
  EXPECT_EQ(metadata["processingDelaySamples"], 3968);
  EXPECT_EQ(metadata["opusBitrate"], 64000);
  EXPECT_EQ(metadata["seconds"], 5.0);
  EXPECT_EQ(metadata["sampleRate"], 48000);
  EXPECT_TRUE(metadata["device"].contains("inputChannels"));
  EXPECT_EQ(metadata["settings"]["noise"], "standard");
  // One key order at every level of the file, the nested records included: sorted.
  const auto written =
      nlohmann::ordered_json::parse(*fs::read_file(std::filesystem::path(*folder) / "metadata.json"));
  // `ordered_json` keeps the order found in the file; the plain `json` above sorts while parsing
  // and would hide a wrong order. Arrays are not descended into.
  std::function<void(const nlohmann::ordered_json&)> expect_sorted =
      [&](const nlohmann::ordered_json& value) {
        if (!value.is_object())
          return;
        std::vector<std::string> keys;
        for (const auto& [key, inner] : value.items()) {
          keys.push_back(key);
          expect_sorted(inner);
        }
        EXPECT_TRUE(std::ranges::is_sorted(keys)) << value.dump();
      };
  expect_sorted(written);

  // A recording exists, so it is the kind that is refused: the processed sound is saved but cannot
  // be played.
  EXPECT_EQ(run(test.play("processed")).error().message(), "code:voice_test_bad_kind: неизвестный вариант");
  ASSERT_TRUE(run(test.play("heard")));
  EXPECT_EQ(host.engine->shared().test_playback_count.load(), 0u);
  test.cancel();
  EXPECT_EQ(run(test.play("raw")).error().message(), "code:voice_test_empty: сначала запишите голос");
}

TEST_F(VoiceTestFixture, ACancelDoesNotWaitForASaveWritingItsFiles) {
  ASSERT_TRUE(run(test.record(3)));
  std::promise<void> saving;
  std::promise<void> cancelled;
  // The save stops inside itself (where it reads the documents folder) until the cancel came back.
  bool first = true;
  // Runs on the save's thread. The future is shared because `std::function` needs a copyable
  // callable and a plain `std::future` can only be moved.
  on_documents = [&, cancel_seen = cancelled.get_future().share()] {
    if (!std::exchange(first, false)) {
      return;
    }
    saving.set_value();
    // If `cancel` needed a lock held by the save, this wait would run out after 10 seconds and
    // fail the test instead of locking it up.
    EXPECT_EQ(cancel_seen.wait_for(10s), std::future_status::ready) << "the cancel waited for the save";
  };
  auto saving_seen = saving.get_future();
  auto saved = std::async(std::launch::async, [&] { return test.save(); });
  // From here on the save has its copy of the result, since it takes that before asking for the
  // folder.
  ASSERT_EQ(saving_seen.wait_for(10s), std::future_status::ready);
  test.cancel();
  cancelled.set_value();
  auto folder = saved.get();
  ASSERT_TRUE(folder) << "the save finishes with what it took before the cancel";
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(*folder) / "heard.wav"));
  EXPECT_FALSE(test.save()) << "the cancel dropped the recording";
}

TEST_F(VoiceTestFixture, ASettingsChangeEndsTheRecording) {
  std::optional<Result<void>> result;
  // 8 lies within 5 to 10 and is used as it is, so the change after 30 ticks, 300 ms, falls well
  // inside the recording.
  rt::spawn(io.get_executor(), store(&result, test.record(8)), "record");
  for (int i = 0; i < 30; ++i)
    tick();
  auto settings = host.engine->audio_settings();
  settings.input_volume = 80;
  host.engine->apply_engine_settings(settings);
  for (int i = 0; i < 30 && !result; ++i)
    tick();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->error().code(), "voice_test_settings_changed");
  EXPECT_EQ(host.engine->microphone_users(), 0u);
  EXPECT_TRUE(checks->try_start_recording()) << "the busy flag was given back";
}

// The end of a playback that was still running when a new recording started must not touch that
// recording: its capture stays, its busy flag stays taken, and it records to its end.
TEST_F(VoiceTestFixture, APlaybackEndingDuringTheNextRecordingLeavesItAlone) {
  ASSERT_TRUE(run(test.record(3)));
  std::optional<Result<void>> played;
  rt::spawn(io.get_executor(), store(&played, test.play("heard")), "play");
  for (int i = 0; i < 10; ++i)
    tick();
  ASSERT_FALSE(played) << "the playback runs for the recording's five seconds";
  std::optional<Result<void>> recorded;
  rt::spawn(io.get_executor(), store(&recorded, test.record(3)), "record again");
  // The new recording raises the generation, so the playback stops at its next poll, long before
  // the recording's 5 seconds are over.
  for (int i = 0; i < 2000 && !played; ++i)
    tick();
  ASSERT_TRUE(played);
  EXPECT_TRUE(*played);
  ASSERT_FALSE(recorded) << "the second recording is still running";
  EXPECT_TRUE(host.engine->shared().voice_test_capture) << "the playback's end emptied the capture";
  EXPECT_FALSE(checks->try_start_recording()) << "the playback's end gave the recording's busy flag back";
  for (int i = 0; i < 2000 && !recorded; ++i)
    tick();
  ASSERT_TRUE(recorded);
  EXPECT_TRUE(*recorded) << recorded->error().chain_text();
  EXPECT_TRUE(test.save());
}

TEST(OpusRoundTrip, KeepsTheLengthAndTheTone) {
  std::vector<std::int16_t> tone(48000);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<std::int16_t>(10000 * std::sin(2 * 3.141592653589793 * 440 * i / 48000.0));
  }
  auto heard = opus_round_trip(tone, 64000);
  ASSERT_TRUE(heard);
  ASSERT_EQ(heard->size(), tone.size());
  // Compares 10 ms from the middle, half a second in, past the codec's start. Levels, not samples:
  // a lossy codec does not return the same values.
  EXPECT_NEAR(level_db(std::span(*heard).subspan(24000, 480)), level_db(std::span(tone).subspan(24000, 480)),
              1.0F);
}

TEST(Wav, HeaderOfOneSecond) {
  std::vector<std::int16_t> samples(48000, 1);
  auto wav = encode_wav(samples);
  ASSERT_EQ(wav.size(), 44u + 96000u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  // 36 + 96000 = 96036. Three bytes are enough, since the value is below 2^24 and the fourth is
  // zero.
  EXPECT_EQ(wav[4] | (wav[5] << 8) | (wav[6] << 16), 96036);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
}

}  // namespace
}  // namespace brelk::audio_engine

namespace brelk::audio_engine {
namespace {

using namespace std::chrono_literals;

// A noise stage whose status the test decides, frame by frame.
class ScriptedNoise final : public IdleNoise {
 public:
  // The function is shared, so a stage built later by the factory still follows the same script.
  explicit ScriptedNoise(std::shared_ptr<std::function<std::string()>> status) : status_(std::move(status)) {}
  std::string status(records::NoiseMode) const override { return (*status_)(); }

 private:
  std::shared_ptr<std::function<std::string()>> status_;
};

// The voice test of a heavy suppressor waits while it prepares and fails when it cannot serve, as the
// running chain reports it.
TEST(VoiceTestOfAHeavySuppressor, WaitsWhilePreparingAndFailsOnTheFallbacks) {
  struct Case {
    const char* what;
    std::function<std::string(int)> status;  // by 10 ms tick
    std::optional<std::string> code;         // none: recorded
    bool prepared;
  };
  // 100 ticks are one second. The late back end is ready well before the 8 second limit; `loading`
  // for good reaches it after about 800 ticks. A fallback status fails with a code that depends on
  // when it shows: before the recording or during it.
  const Case cases[] = {
      {"ready at once", [](int) { return "nsnet2"; }, std::nullopt, false},
      {"ready after a second", [](int t) { return t < 100 ? "loading" : "nsnet2"; }, std::nullopt, true},
      {"never ready", [](int) { return "loading"; }, "denoise_not_ready", true},
      {"unavailable", [](int) { return "webrtc-failed"; }, "denoise_not_ready", false},
      {"too slow while recording", [](int t) { return t < 100 ? "nsnet2" : "webrtc-slow"; },
       "denoise_too_slow", false},
  };
  for (const auto& c : cases) {
    boost::asio::io_context io;
    testing::FakeHost host;
    int tick = 0;
    // Reads `tick` by reference, so each question is answered for the present moment of the loop.
    auto status = std::make_shared<std::function<std::string()>>([&] { return c.status(tick); });
    auto stages = std::make_shared<testing::StagesWithNoise>(
        [status] { return std::make_unique<ScriptedNoise>(status); });
    auto engine = std::make_shared<AudioEngine>(host.devices, host.clock, stages);
    records::AudioSettings settings;
    settings.noise = records::NoiseMode::balanced;
    engine->apply_engine_settings(settings);
    InlineBlocking blocking;
    std::vector<std::string> phases;
    EmitEvent emit = [&](std::string_view event, const nlohmann::json& payload) {
      if (event == "brelk://voice-test")
        phases.push_back(payload.at("phase"));
    };
    auto checks = std::make_shared<MicChecks>(engine, blocking, host.clock, io.get_executor(), emit);
    VoiceTest test{engine, checks, blocking, host.clock, emit, [] { return std::nullopt; }};
    testing::SineSource sine{host.mic_config, 440, 0.5};
    std::optional<Result<void>> result;
    rt::spawn(io.get_executor(), testing::store(&result, test.record(3)), "voice test");
    for (; tick < 2000 && !result; ++tick) {
      if (host.devices.open_captures() > 0) {
        host.devices.deliver("", sine.period());
      }
      rt::testing::advance_and_run(host.clock, io, 10ms);
    }
    ASSERT_TRUE(result.has_value()) << c.what;
    if (c.code) {
      ASSERT_FALSE(result->has_value()) << c.what;
      EXPECT_EQ(result->error().code(), *c.code) << c.what;
    } else {
      EXPECT_TRUE(result->has_value()) << c.what << ": " << result->error().chain_text();
    }
    // The event goes out only from a round of waiting: a back end that is ready or has failed on
    // the first look leaves none.
    EXPECT_EQ(std::ranges::count(phases, "preparing") > 0, c.prepared) << c.what;
  }
}

}  // namespace
}  // namespace brelk::audio_engine
