#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/audio/program_stages.h"
#include "core/audio/capture_chain_state.h"
#include "core/audio/test_support.h"

namespace brelk::app {
namespace {

using namespace std::chrono_literals;
using records::NoiseMode;

// The program's chain on the scripted sound server; no model is shipped with this build, so every model
// back end has to report its fallback.
struct ProgramChain {
  audio_engine::testing::FakeHost host;
  std::shared_ptr<audio_engine::AudioEngine> engine =
      std::make_shared<audio_engine::AudioEngine>(host.devices, host.clock, program_processing_stages());
  audio_engine::testing::SineSource sine{host.mic_config, 220, 0.3};

  void set_noise(NoiseMode mode) {
    records::AudioSettings settings;
    settings.noise = mode;
    engine->apply_engine_settings(settings);
  }

  std::string chain_status(NoiseMode mode) {
    std::lock_guard lock(engine->shared().chain_mutex);
    return engine->shared().chain.noise->status(mode);
  }

  // Frames come far faster than a microphone's; without this wait a suppression thread that the machine's
  // load holds back falls behind and is rightly judged too slow.
  void wait_for_the_suppression_thread(NoiseMode mode, std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(engine->shared().chain_mutex);
        if (!engine->shared().chain.noise || engine->shared().chain.noise->figures(mode).backlog == 0) {
          return;
        }
      }
      std::this_thread::yield();
    }
  }

  // Feeds frames until the running microphone's status names `wanted` (the back ends settle on threads of
  // their own); what it last named otherwise. Only a settled status is compared with the live chain's:
  // while a back end loads, the chain can move on between the two reads. The sine's narrow band arms the
  // raw-mode trial, whose re-opening builds a new chain: a comparison that it came between is made again.
  std::string feed_until(NoiseMode mode, const std::string& wanted) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    std::string seen = "nothing";
    while (std::chrono::steady_clock::now() < deadline) {
      (void)host.devices.deliver("", sine.period());  // no capture takes it while the trial re-opens
      host.clock.advance(10ms);
      wait_for_the_suppression_thread(mode, deadline);
      auto before = engine->audio_status();
      seen = before.input_running ? before.denoise : "a closed microphone";
      if (seen == wanted) {
        std::string live = chain_status(mode);
        auto after = engine->audio_status();
        if (after.input_running && after.input_generation == before.input_generation) {
          EXPECT_EQ(seen, live);
          return seen;
        }
      }
      std::this_thread::yield();
    }
    return seen;
  }
};

TEST(ChainStatus, AClosedMicrophoneNamesTheBackEndOfTheMode) {
  struct Case {
    NoiseMode mode;
    const char* denoise;
  };
  ProgramChain chain;
  for (auto [mode, denoise] : {Case{NoiseMode::off, "off"}, Case{NoiseMode::classic, "webrtc"},
                               Case{NoiseMode::standard, "mumble-rnnoise"}, Case{NoiseMode::light, "rnnoise"},
                               Case{NoiseMode::balanced, "nsnet2"}, Case{NoiseMode::ai, "dpdfnet2"},
                               Case{NoiseMode::strong, "dfn"}}) {
    chain.set_noise(mode);
    auto status = chain.engine->audio_status();
    EXPECT_EQ(status.denoise, denoise);
    EXPECT_EQ(status.vad, "rnnoise");
  }
}

TEST(ChainStatus, AnOpenMicrophoneReportsWhatTheLiveChainRunsInEveryMode) {
  struct Case {
    NoiseMode mode;
    const char* denoise;
  };
  // RNNoise's two weight sets are built in; the NSNet2, DPDFNet2 and DeepFilterNet models are not, so
  // their modes report the fallbacks the page warns about.
  for (auto [mode, denoise] :
       {Case{NoiseMode::off, "off"}, Case{NoiseMode::classic, "webrtc"},
        Case{NoiseMode::standard, "mumble-rnnoise"}, Case{NoiseMode::light, "rnnoise"},
        Case{NoiseMode::balanced, "webrtc-failed"}, Case{NoiseMode::ai, "webrtc-failed"},
        Case{NoiseMode::strong, "rnnoise-failed"}}) {
    ProgramChain chain;
    chain.set_noise(mode);
    ASSERT_TRUE(chain.engine->acquire_microphone());
    EXPECT_EQ(chain.feed_until(mode, denoise), denoise)
        << records::EnumNames<NoiseMode>::names[static_cast<std::size_t>(mode)];
    auto status = chain.engine->audio_status();
    EXPECT_EQ(status.vad, "rnnoise");  // no speech model either
  }
}

}  // namespace
}  // namespace brelk::app
