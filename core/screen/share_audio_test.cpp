/*
 * Tests a share's sound from the choice of the process to the blocks that go out. A made-up
 * process tree and window table stand in for the system, fake devices for the sound server, and a
 * recording receiver for the track. The sink is driven directly with constant blocks, whose mono
 * value is known in advance; the start tests go through the devices and look at targets, scopes
 * and error texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "base/env/env.h"
#include "core/screen/share_audio_capture.h"
#include "platform/audio/fake_audio_devices.h"

namespace brelk::screen {
namespace {

constexpr std::uint32_t kOwn = 100;

// 1 ─ 100 (the program) ─ 101 (its web view)      1 ─ 200 (another application) ─ 201
ProcessFacts facts() {
  return {.own_pid = kOwn,
          .parents =
              [] {
                return audio::ParentMap{{100, 1}, {101, 100}, {200, 1}, {201, 200}, {1, 0}};
              },
          .window_process = [](std::uint64_t window) -> std::optional<std::uint32_t> {
            // Window 7 belongs to 201, a child in the other application, and window 8 to the
            // program itself; for other numbers no process is found.
            if (window == 7) {
              return 201;
            }
            if (window == 8) {
              return kOwn;
            }
            return std::nullopt;
          }};
}

// Process 1 is refused because its tree contains the program, just as 101 is refused for lying
// inside the program's tree. 200 shares the parent 1 with the program but has no part of it below
// or above, so it passes.
TEST(CheckAppAudioTarget, RefusesTheProgramsOwnTreeAndAncestors) {
  struct Case {
    std::uint32_t pid;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {0, "неизвестный процесс звука трансляции"},
      {kOwn, "звук самого Brelk нельзя передавать в трансляцию"},
      {101, "звук дерева процессов Brelk нельзя передавать в трансляцию"},
      {1, "звук дерева процессов Brelk нельзя передавать в трансляцию"},
      {200, std::nullopt},
      {201, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_app_audio_target(c.pid, facts()), c.refusal) << c.pid;
  }
}

TEST(ResolveAppAudioTarget, WindowsBecomeTheirProcess) {
  using Kind = AppAudioRequest::Kind;
  // Success with an empty optional, not an error: `start_share_audio_capture` reads it as
  // "everything but the program".
  EXPECT_EQ(resolve_app_audio_target({Kind::system, 0}, facts()).value(), std::nullopt);
  // The answer is the window's own process 201, not 200 at the top of that application.
  EXPECT_EQ(resolve_app_audio_target({Kind::window, 7}, facts()).value(), 201u);
  EXPECT_EQ(resolve_app_audio_target({Kind::window, 9}, facts()).error().message(),
            "не удалось определить процесс выбранного окна");
  EXPECT_EQ(resolve_app_audio_target({Kind::window, 8}, facts()).error().message(),
            "звук самого Brelk нельзя передавать в трансляцию");
  EXPECT_EQ(resolve_app_audio_target({Kind::process, 200}, facts()).value(), 200u);
}

// 960 values are 480 interleaved left and right pairs, which the sink makes into one full mono
// block.
std::vector<std::int16_t> stereo_block(std::int16_t left, std::int16_t right) {
  std::vector<std::int16_t> block(960);
  for (std::size_t i = 0; i < block.size(); i += 2) {
    block[i] = left;
    block[i + 1] = right;
  }
  return block;
}

// Records what the sink sends. The closure keeps `this`, so the object has to stay in place and
// outlive the sinks that use it; `accept = false` plays a full or closed receiver.
struct Sent {
  std::vector<std::vector<std::int16_t>> blocks;
  bool accept = true;
  ShareAudioSink::Send send() {
    return [this](std::vector<std::int16_t> block) {
      if (!accept) {
        return false;
      }
      blocks.push_back(std::move(block));
      return true;
    };
  }
};

TEST(ShareAudioSink, DownmixesOnlyOnceTheGateOpens) {
  auto gate = std::make_shared<std::atomic<bool>>(false);
  Sent sent;
  std::ostringstream debug;
  ShareAudioSink sink({}, gate, sent.send(), debug);
  sink(stereo_block(1000, 1000));
  // The block from before the opening is dropped for good, not kept and sent later.
  EXPECT_TRUE(sent.blocks.empty());
  gate->store(true);
  struct Case {
    std::int16_t left, right, mono;
  };
  // The first two rows pin the rounding toward zero: -1 / 2 is 0 and -7 / 2 is -3. The two extreme
  // rows need a sum wider than 16 bits, as 65534 / 2 is 32767 and -65536 / 2 is -32768.
  for (const Case& c : {Case{3, -4, 0}, Case{-3, -4, -3}, Case{32767, 32767, 32767},
                        Case{-32768, -32768, -32768}, Case{100, 300, 200}}) {
    sink(stereo_block(c.left, c.right));
    ASSERT_EQ(sent.blocks.back().size(), 480u);
    EXPECT_EQ(sent.blocks.back()[0], c.mono) << c.left << " " << c.right;
  }
  sent.accept = false;
  sink(stereo_block(1, 1));  // dropped, not waited for
  EXPECT_EQ(sent.blocks.size(), 5u);
  EXPECT_TRUE(debug.str().empty());
}

TEST(ShareAudioSink, TheTestToneRunsOnWhileTheDumpKeepsTheCapturedSound) {
  // The process id in the name keeps test runs going on at the same time out of each other's file.
  const auto dump =
      std::filesystem::temp_directory_path() / ("brelk-share-audio-" + std::to_string(getpid()));
  auto gate = std::make_shared<std::atomic<bool>>(true);
  Sent sent;
  std::ostringstream debug;
  {
    // The sink has a scope of its own: its end closes the dump, so buffered bytes are written out
    // before the file is read below.
    ShareAudioSink sink({.debug = true, .tone_hz = 440.0, .dump_path = dump.string()}, gate, sent.send(),
                        debug);
    // Block n holds n on both sides and so mixes down to n, which lets the dump show which block a
    // byte came from.
    for (int n = 0; n < 200; ++n) {
      sink(stereo_block(static_cast<std::int16_t>(n), static_cast<std::int16_t>(n)));
    }
  }
  // These are the first two and last samples of a block, so a tone that restarted would show.
  // Block 1 begins at index 480, which is 4.4 periods of 440 Hz: the running tone gives 5290
  // there, a restarted one 0.
  for (std::size_t n : {0u, 1u, 199u}) {
    for (std::size_t i : {0u, 1u, 479u}) {
      const double expected = 9000 * std::sin(2 * std::numbers::pi * 440 * double(480 * n + i) / 48000);
      EXPECT_EQ(sent.blocks[n][i], static_cast<std::int16_t>(expected)) << n << " " << i;
    }
  }
  // 200 blocks give exactly one line, and its level is the tone's. Over whole periods it would be
  // 9000 / 32768 / sqrt(2), about 0.194; the last block covers 4.4 periods and comes to 0.196.
  EXPECT_EQ(debug.str(), "screen audio frame 200: rms 0.196\n");
  std::ifstream file(dump, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 200u * 960);
  // The last block starts at byte 191040 with the value 199, low byte first. The cast is needed
  // because 199 reads as -57 where `char` is signed.
  EXPECT_EQ(static_cast<unsigned char>(bytes[960 * 199]), 199);
  EXPECT_EQ(bytes[960 * 199 + 1], 0);
  std::filesystem::remove(dump);
}

TEST(ShareAudioSwitches, ComeFromTheEnvironment) {
  struct Case {
    std::optional<std::string> debug, tone, dump;
    ShareAudioSwitches expected;
  };
  // Set but empty and "0" both switch the debug lines on, as only presence counts. An empty dump
  // path counts as none, and a tone with letters in or after it is dropped without touching the
  // other switches.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, {}},
      {"", "440", "/tmp/x", {.debug = true, .tone_hz = 440.0, .dump_path = "/tmp/x"}},
      {"0", "abc", "", {.debug = true, .tone_hz = std::nullopt, .dump_path = std::nullopt}},
      {std::nullopt, "440.5hz", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // Answers from the current row and gives nothing for other names, so the real environment
    // cannot change the outcome.
    env::ScopedSource source([&](std::string_view name) -> std::optional<std::string> {
      if (name == "BRELK_APPAUDIO_DEBUG")
        return c.debug;
      if (name == "BRELK_APPAUDIO_TEST_TONE")
        return c.tone;
      if (name == "BRELK_APPAUDIO_DUMP")
        return c.dump;
      return std::nullopt;
    });
    auto switches = share_audio_switches_from_env();
    EXPECT_EQ(switches.debug, c.expected.debug);
    EXPECT_EQ(switches.tone_hz, c.expected.tone_hz);
    EXPECT_EQ(switches.dump_path, c.expected.dump_path);
  }
}

TEST(StartShareAudioCapture, CapturesTheWindowsApplicationOrEverythingButTheProgram) {
  audio::FakeAudioDevices devices;
  Sent sent;
  auto app =
      start_share_audio_capture(devices, {AppAudioRequest::Kind::window, 7}, facts(), {}, sent.send(), {});
  ASSERT_TRUE(app) << app.error().chain_text();
  EXPECT_EQ(app->scope, "app");
  auto all =
      start_share_audio_capture(devices, {AppAudioRequest::Kind::system, 0}, facts(), {}, sent.send(), {});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->scope, "all");
  auto targets = devices.app_targets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].mode, audio::AppAudioTarget::Mode::process_tree);
  EXPECT_EQ(targets[0].pid, 201u);
  EXPECT_EQ(targets[1].mode, audio::AppAudioTarget::Mode::all_but_process_tree);
  EXPECT_EQ(targets[1].pid, kOwn);
  // Both captures are still held, so one block from the devices reaches two sinks, and both gates
  // are open because both starts have returned. The mix of 10 and 30 is 20.
  devices.app_block(stereo_block(10, 30));
  ASSERT_EQ(sent.blocks.size(), 2u);
  EXPECT_EQ(sent.blocks[0][0], 20);
}

TEST(StartShareAudioCapture, RefusalsAndFailuresStartNothing) {
  audio::FakeAudioDevices devices;
  Sent sent;
  auto own =
      start_share_audio_capture(devices, {AppAudioRequest::Kind::window, 8}, facts(), {}, sent.send(), {});
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error().message(), "звук самого Brelk нельзя передавать в трансляцию");
  // The refusal comes before the devices are asked, so no target was recorded.
  EXPECT_TRUE(devices.app_targets().empty());
  devices.fail_next_open(Error("no sink inputs"));
  auto failed =
      start_share_audio_capture(devices, {AppAudioRequest::Kind::system, 0}, facts(), {}, sent.send(), {});
  ASSERT_FALSE(failed);
  // The prefix is put before the whole error chain, which keeps the device's own reason readable
  // at the end.
  EXPECT_EQ(failed.error().message(), "звук приложения: application sound: no sink inputs");
}

// A sound server whose application captures end when the test says.
class EndingDevices final : public audio::AudioDevices {
 public:
  audio::AppAudioCallbacks callbacks;
  Result<audio::DeviceSnapshot> snapshot() override { return fail("unused"); }
  audio::Subscription subscribe(std::function<void(const audio::DeviceEvent&)>) override { return {}; }
  Result<std::unique_ptr<audio::CaptureStream>> open_capture(const audio::StreamOptions&,
                                                             audio::CaptureCallbacks) override {
    return fail("unused");
  }
  Result<std::unique_ptr<audio::PlaybackStream>> open_playback(const audio::StreamOptions&,
                                                               audio::PlaybackCallbacks) override {
    return fail("unused");
  }
  Result<std::unique_ptr<audio::AppAudioCapture>> start_app_capture(const audio::AppAudioTarget&,
                                                                    audio::AppAudioCallbacks given) override {
    // Kept so that a test can call `on_end` itself after the start has returned; `Idle` produces
    // no sound and no end.
    callbacks = std::move(given);
    struct Idle final : audio::AppAudioCapture {
      void stop() override {}
      audio::AppAudioStatus status() const override { return {}; }
    };
    return std::make_unique<Idle>();
  }
};

TEST(StartShareAudioCapture, ACaptureThatEndsLaterIsReported) {
  EndingDevices devices;
  Sent sent;
  // Declared before `capture`, so it outlives the callback that writes to it by reference.
  std::optional<std::string> ended;
  auto capture = start_share_audio_capture(devices, {AppAudioRequest::Kind::system, 0}, facts(), {},
                                           sent.send(), [&](const std::string& why) { ended = why; });
  ASSERT_TRUE(capture);
  EXPECT_FALSE(ended);
  devices.callbacks.on_end("the sound server went away");
  EXPECT_EQ(ended, "звук приложения: the sound server went away");
}

}  // namespace
}  // namespace brelk::screen
