#include "core/audio/bench_speaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "base/env/env.h"
#include "core/audio/bench_wav.h"
#include "core/audio/test_support.h"

namespace brelk::audio_engine {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;

env::ScopedSource environment(std::map<std::string, std::string> values) {
  return env::ScopedSource([values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    return it == values.end() ? std::nullopt : std::optional(it->second);
  });
}

// Moves the clock on a frame at a time until the mixer has played every source out (in real time: the
// bench renders on a thread of its own).
bool play_out(FakeHost& host) {
  for (int frame = 0; frame < 100 && host.engine->shared().mixer.sources() != 0; ++frame) {
    host.clock.advance(10ms);
    auto deadline = std::chrono::steady_clock::now() + 200ms;
    while (host.engine->shared().mixer.sources() != 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  }
  return host.engine->shared().mixer.sources() == 0;
}

TEST(SpeakerBench, ThePlaybackMixIsWrittenToTheFileWhenTheOutputCloses) {
  std::string path = (std::filesystem::path(::testing::TempDir()) / "speaker.wav").string();
  std::filesystem::remove(path);
  auto env = environment({{"BRELK_BENCH_SPEAKER", path}});
  FakeHost host;
  ASSERT_TRUE(host.engine->acquire_output());
  EXPECT_EQ(host.devices.openings().size(), 0u);  // no device was touched
  auto status = host.engine->audio_status();
  EXPECT_TRUE(status.output_running);
  EXPECT_EQ(status.output_name, "bench file");
  EXPECT_EQ(status.output_rate, 48000u);
  EXPECT_TRUE(status.echo_active);  // a loudspeaker unless told otherwise
  host.engine->play_pcm(std::vector<std::int16_t>(960, 1000));
  ASSERT_TRUE(play_out(host));
  host.engine->release_output();
  EXPECT_FALSE(host.engine->audio_status().output_running);
  auto written = read_bench_wav(path);
  ASSERT_TRUE(written.has_value()) << written.error().chain_text();
  EXPECT_EQ(written->size() % kFrameSamples, 0u);
  EXPECT_EQ(std::count(written->begin(), written->end(), 1000), 960);
}

TEST(SpeakerBench, AnyHeadphonesValueMarksTheBenchAsHeadphones) {
  auto env =
      environment({{"BRELK_BENCH_SPEAKER", (std::filesystem::path(::testing::TempDir()) / "h.wav").string()},
                   {"BRELK_BENCH_HEADPHONES", "0"}});
  FakeHost host;
  ASSERT_TRUE(host.engine->acquire_output());
  EXPECT_TRUE(host.engine->shared().output_is_headphones.load());
  EXPECT_FALSE(host.engine->audio_status().echo_active);
  host.engine->release_output();
}

}  // namespace
}  // namespace brelk::audio_engine
