#include "core/audio/bench_mic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "base/env/env.h"
#include "core/audio/test_support.h"
#include "core/audio/wav.h"

namespace brelk::audio_engine {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;
using testing::RecordingCallSource;

std::string write_wav(const std::string& name, const std::vector<std::int16_t>& samples) {
  auto path = std::filesystem::path(::testing::TempDir()) / name;
  auto bytes = encode_wav(samples);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

env::ScopedSource environment(std::map<std::string, std::string> values) {
  return env::ScopedSource([values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    return it == values.end() ? std::nullopt : std::optional(it->second);
  });
}

// Sample i of the recording is its frame number, so a frame tells where in the recording it came from.
std::vector<std::int16_t> numbered(std::size_t frames) {
  std::vector<std::int16_t> out(frames * kFrameSamples);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::int16_t>(i / kFrameSamples + 1);
  }
  return out;
}

// The bench engine without processing on the way: what the recording holds reaches the call.
struct Bench {
  FakeHost host;
  std::shared_ptr<RecordingCallSource> call = std::make_shared<RecordingCallSource>();

  Bench() {
    records::AudioSettings settings;
    settings.noise = records::NoiseMode::off;
    settings.vad_enabled = false;
    settings.agc = false;
    settings.echo = false;
    host.engine->apply_engine_settings(settings);
    host.engine->set_call_audio_source(call);
  }

  void step(std::size_t frames = 1) { ASSERT_TRUE(testing::step_bench(*host.engine, host.clock, frames)); }
  std::vector<Frame> frames() {
    std::lock_guard lock(call->mutex);
    return call->frames;
  }
};

TEST(BenchMicrophone, ARecordingTakesTheMicrophonesPlaceFrameByFrameThenSilence) {
  std::vector<std::int16_t> recording(1000);
  for (std::size_t i = 0; i < recording.size(); ++i) {
    recording[i] = static_cast<std::int16_t>(i);
  }
  auto env = environment({{"BRELK_BENCH_MIC", write_wav("thousand.wav", recording)}});
  Bench bench;
  ASSERT_TRUE(bench.host.engine->acquire_microphone());
  EXPECT_TRUE(bench.host.devices.openings().empty());  // no device was touched
  auto status = bench.host.engine->audio_status();
  EXPECT_TRUE(status.input_running);
  EXPECT_EQ(status.input_name, "bench file");
  EXPECT_EQ(status.input_rate, 48000u);
  EXPECT_EQ(status.input_channels, 1u);
  EXPECT_EQ(status.input_generation, 1u);
  EXPECT_EQ(status.host, "");
  EXPECT_FALSE(status.input_raw);
  bench.step(4);
  auto frames = bench.frames();
  ASSERT_EQ(frames.size(), 4u);
  for (std::size_t i = 0; i < kFrameSamples; ++i) {
    EXPECT_EQ(frames[0][i], static_cast<std::int16_t>(i));
    EXPECT_EQ(frames[1][i], static_cast<std::int16_t>(480 + i));
    EXPECT_EQ(frames[2][i], i < 40 ? static_cast<std::int16_t>(960 + i) : 0);
    EXPECT_EQ(frames[3][i], 0);
  }
  bench.host.engine->release_microphone();
  EXPECT_FALSE(bench.host.engine->audio_status().input_running);
}

TEST(BenchMicrophone, AReopenCarriesOnWhereTheFirstFeedWouldBe) {
  auto env = environment({{"BRELK_BENCH_MIC", write_wav("numbered.wav", numbered(400))}});
  Bench bench;
  ASSERT_TRUE(bench.host.engine->acquire_microphone());
  bench.host.engine->release_microphone();
  bench.host.clock.advance(2345ms);
  ASSERT_TRUE(bench.host.engine->acquire_microphone());
  bench.step();
  auto frames = bench.frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back()[0], 235);  // sample 112,320: 234 whole steps of 10 ms in
  EXPECT_EQ(bench.host.engine->audio_status().input_generation, 2u);
}

TEST(BenchMicrophone, TheRawRecordingIsChosenWhereRawModeWouldBe) {
  auto env = environment({{"BRELK_BENCH_MIC", write_wav("plain.wav", std::vector<std::int16_t>(960, 11))},
                          {"BRELK_BENCH_MIC_RAW", write_wav("raw.wav", std::vector<std::int16_t>(960, 22))}});
  Bench bench;
  records::AudioSettings settings = bench.host.engine->audio_settings();
  settings.input_raw = records::Policy::on;
  bench.host.engine->apply_engine_settings(settings);
  ASSERT_TRUE(bench.host.engine->acquire_microphone());
  EXPECT_TRUE(bench.host.engine->audio_status().input_raw);
  bench.step();
  ASSERT_EQ(bench.frames().size(), 1u);
  EXPECT_EQ(bench.frames().back()[0], 22);

  settings.input_raw = records::Policy::off;
  bench.host.engine->apply_engine_settings(settings);
  EXPECT_FALSE(bench.host.engine->audio_status().input_raw);
  bench.step();
  ASSERT_EQ(bench.frames().size(), 2u);
  EXPECT_EQ(bench.frames().back()[0], 11);
}

TEST(BenchMicrophone, AnUnreadableRecordingFailsTheOpening) {
  auto env = environment({{"BRELK_BENCH_MIC", "/nonexistent/bench.wav"}});
  Bench bench;
  auto opened = bench.host.engine->acquire_microphone();
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().chain_text().rfind("read /nonexistent/bench.wav: ", 0), 0u);
  EXPECT_EQ(bench.host.engine->audio_status().input_generation, 0u);
}

}  // namespace
}  // namespace brelk::audio_engine
