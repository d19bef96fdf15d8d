#include "core/audio/playback_mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelk::audio_engine {
namespace {

std::vector<std::int16_t> samples(std::size_t n, std::int16_t value) {
  return std::vector<std::int16_t>(n, value);
}

Accumulator render(PlaybackMixer& mixer) {
  Accumulator acc{};
  mixer.mix(acc);
  return acc;
}

std::size_t queued(const PlaybackSourceHandle& h) {
  return h.source->queue.size();
}

TEST(PlaybackMixer, AStreamPrimesTo960ThenFadesIn) {
  PlaybackMixer mixer;
  auto h = mixer.add_source(false);
  mixer.push(h, samples(480, 9600));
  EXPECT_EQ(render(mixer)[200], 0);
  mixer.push(h, samples(480, 9600));
  auto acc = render(mixer);
  EXPECT_EQ(acc[0], 0);
  EXPECT_EQ(acc[48], 9600 * 48 / 96);
  EXPECT_EQ(acc[96], 9600);
  EXPECT_EQ(queued(h), 480u);
}

TEST(PlaybackMixer, OverflowKeepsTwiceTheTarget) {
  PlaybackMixer mixer;
  auto h = mixer.add_source(false);
  mixer.push(h, samples(10000, 100));
  EXPECT_EQ(queued(h), 1920u);
  EXPECT_EQ(mixer.dropped_samples(), 8080u);
  EXPECT_TRUE(h.source->fade_in);
}

TEST(PlaybackMixer, QuietBacklogIsTrimmedLoudBacklogPlayed) {
  for (bool is_loud : {false, true}) {
    PlaybackMixer mixer;
    auto h = mixer.add_source(false);
    h.source->primed = true;
    h.source->queue.assign(5000, is_loud ? 3000 : 10);
    render(mixer);
    EXPECT_EQ(queued(h), is_loud ? 4520u : 1640u);
    EXPECT_EQ(mixer.dropped_samples(), is_loud ? 0u : 2880u);
  }
}

TEST(PlaybackMixer, UnderrunsDecayAndRaiseTheTarget) {
  struct Case {
    std::size_t queued;
    std::int16_t value;
    std::size_t last_touched;  // one past the last accumulator that carries sound
    std::uint64_t underruns;
    std::size_t left;
  };
  for (auto c : {Case{0, 0, 96, 1, 0}, Case{300, 3000, 300, 1, 0}, Case{50, 3000, 146, 1, 0},
                 Case{500, 10, 0, 0, 500}}) {
    PlaybackMixer mixer;
    auto h = mixer.add_source(false);
    h.source->primed = true;
    h.source->last = 2000;
    h.source->queue.assign(c.queued, c.value);
    auto acc = render(mixer);
    std::size_t touched = 0;
    for (std::size_t i = 0; i < acc.size(); ++i) {
      if (acc[i] != 0)
        touched = i + 1;
    }
    EXPECT_EQ(touched, c.last_touched) << c.queued;
    EXPECT_EQ(mixer.underruns(), c.underruns) << c.queued;
    EXPECT_EQ(queued(h), c.left) << c.queued;
    if (c.underruns != 0) {
      EXPECT_EQ(h.source->target, 1440u);
      EXPECT_FALSE(h.source->primed);
    }
  }
}

// A frame queued beyond the target at every render for a second is depth the stream does not need: it
// goes at the next quiet block, and never while the stream keeps dipping to its target or is loud.
TEST(PlaybackMixer, ShedsAFrameOfDepthNotNeededForASecond) {
  struct Case {
    const char* what;
    std::size_t first_push;   // before the first render, then one frame before each render
    std::int16_t value;       // of every sample
    std::size_t late_render;  // a render whose frame is pushed after it (0: none)
    std::size_t renders;
    std::size_t left;  // queued after the last render
    std::uint64_t dropped;
  };
  for (const auto& c : std::vector<Case>{
           {"a start two frames deep", 1440, 10, 0, 100, 480, 480},
           {"the same, one render short of a second", 1440, 10, 0, 99, 960, 0},
           {"a start three frames deep sheds twice", 1920, 10, 0, 200, 480, 960},
           {"a loud stream keeps its depth", 1440, 3000, 0, 100, 960, 0},
           {"a render at the target starts the count again", 1440, 10, 50, 120, 960, 0},
           {"a stream at its target keeps it", 960, 10, 0, 150, 480, 0},
       }) {
    PlaybackMixer mixer;
    auto h = mixer.add_source(false);
    mixer.push(h, samples(c.first_push - kFrameSamples, c.value));
    for (std::size_t r = 1; r <= c.renders; ++r) {
      if (r != c.late_render)
        mixer.push(h, samples(kFrameSamples, c.value));
      render(mixer);
      if (r == c.late_render)
        mixer.push(h, samples(kFrameSamples, c.value));
    }
    EXPECT_EQ(queued(h), c.left) << c.what;
    EXPECT_EQ(mixer.dropped_samples(), c.dropped) << c.what;
    EXPECT_EQ(mixer.underruns(), 0u) << c.what;
  }
}

// Silence the mix plays while it holds a stream's queued sound back counts as inserted; the wait for a
// stream's first sound and a pause with nothing queued do not.
TEST(PlaybackMixer, CountsTheSilenceInsertedWhileItHoldsSoundBack) {
  struct Case {
    const char* what;
    std::vector<std::size_t> pushes;  // samples pushed before each mix, 0 for none
    std::uint64_t inserted;
  };
  for (const auto& c : std::vector<Case>{
           {"a steady stream", {960, 480, 480, 480, 480}, 0},
           {"the wait for the first sound", {480, 480, 480}, 0},
           {"a pause with nothing queued", {960, 0, 0, 0, 0, 0}, 0},
           {"a short frame played at the end of the queue", {1200, 0, 0}, 240},
           {"a refill after an underrun", {960, 0, 0, 480, 480, 480, 480}, 2 * 480},
       }) {
    PlaybackMixer mixer;
    auto h = mixer.add_source(false);
    for (const std::size_t n : c.pushes) {
      if (n > 0)
        mixer.push(h, samples(n, 3000));
      render(mixer);
    }
    EXPECT_EQ(PlaybackMixer::inserted_samples(h), c.inserted) << c.what;
  }
}

TEST(PlaybackMixer, OneShotPlaysOutAndLeaves) {
  PlaybackMixer mixer;
  auto h = mixer.add_source(true);
  mixer.push(h, samples(1000, 5));
  render(mixer);
  render(mixer);
  EXPECT_EQ(mixer.sources(), 1u);
  auto last = render(mixer);
  EXPECT_EQ(last[39], 5);
  EXPECT_EQ(last[40], 0);
  EXPECT_EQ(mixer.sources(), 0u);
}

TEST(PlaybackMixer, VolumeScalesInThousandths) {
  PlaybackMixer mixer;
  auto h = mixer.add_source(true);
  h.volume->store(2000);
  mixer.push(h, samples(480, 30000));
  EXPECT_EQ(render(mixer)[0], 60000);
}

}  // namespace
}  // namespace brelk::audio_engine
