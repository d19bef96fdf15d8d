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

  // Feeds frames until the status names `wanted` (the back ends settle on threads of their own); what it
  // last named otherwise. Only a settled status is compared with the live chain's: while a back end loads,
  // the chain can move on between the two reads.
  std::string feed_until(NoiseMode mode, const std::string& wanted) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    std::string seen;
    while (std::chrono::steady_clock::now() < deadline) {
      EXPECT_TRUE(host.devices.deliver("", sine.period()));
      host.clock.advance(10ms);
      seen = engine->audio_status().denoise;
      if (seen == wanted) {
        EXPECT_EQ(seen, chain_status(mode));
        break;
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
