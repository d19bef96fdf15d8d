/*
 * Feeds synthetic 48 kHz frames to a RemoteAudioReader and checks what it leaves behind: call
 * counters, pushed samples, statistics samples, log lines, the band cell and the dump file. The
 * fixture owns these sinks and hands them to a new reader through inputs(), so a sink has to be
 * replaced before that call. Time has two sources here: the frames carry audio time, 100 frames of
 * 480 samples to the second, while the virtual clock moves only when a test advances it.
 */
#include "core/voice/remote_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "base/env/env.h"
#include "core/route/test_log_lines.h"

namespace brelk::voice {
namespace {

using namespace std::chrono_literals;

struct Tone {
  double hz;
  double amplitude;
};

// A frame of a sum of sines, continuing from the frames before it.
std::vector<std::int16_t> tones(const std::vector<Tone>& parts, std::size_t index, std::size_t size = 480) {
  std::vector<std::int16_t> out(size);
  for (std::size_t i = 0; i < size; ++i) {
    const double t = static_cast<double>(index * size + i) / 48000.0;
    double v = 0;
    for (const auto& part : parts) {
      v += part.amplitude * std::sin(2 * std::numbers::pi * part.hz * t);
    }
    // The amplitudes of all parts must add up to 1 at most, or the value no longer fits 16 bits.
    // kWideBand has the largest sum, 0.45, which peaks below 14,746.
    out[i] = static_cast<std::int16_t>(std::lround(v * 32767.0));
  }
  return out;
}

// The clear and the muffled sound differ only in the 5 kHz tone, which is ten times (20 dB) weaker
// in the second. The level of the 1 kHz tone stays the same, so loudness alone cannot tell them
// apart.
const std::vector<Tone> kClear{{1000, 0.3}, {5000, 0.1}};
const std::vector<Tone> kMuffled{{1000, 0.3}, {5000, 0.01}};
// The top tone decides the band the tests expect: 12 kHz here leads to 20,000, while sounds that
// end at 5 kHz or 3 kHz lead to 8,000.
const std::vector<Tone> kWideBand{{1000, 0.3}, {6000, 0.1}, {12000, 0.05}};
const std::vector<Tone> kNarrowBand{{1000, 0.3}, {3000, 0.1}};

class CountingPlayback final : public PlaybackSource {
 public:
  void push(std::span<const std::int16_t> samples) override { pushed += samples.size(); }
  std::uint64_t inserted_samples() const override { return 0; }
  std::size_t pushed = 0;
};

// Keeps the figures of each start() call in order, so that a test can compare the whole history at
// once.
class RecordingStats final : public ReceiveStatsStarter {
 public:
  struct Sample {
    std::string identity;
    std::uint32_t speech;
    std::uint32_t muffled;
    bool operator==(const Sample&) const = default;
  };
  void start(const std::string& identity, std::uint32_t speech_s, std::uint32_t muffled_s) override {
    samples.push_back({identity, speech_s, muffled_s});
  }
  std::vector<Sample> samples;
};

class RemoteAudioTest : public ::testing::Test {
 protected:
  // With `known` false the sender stays unset. The band cell is left out in both cases; a test
  // that needs one adds it before it moves the inputs into the reader.
  RemoteAudioInputs inputs(bool voice, bool known) {
    RemoteAudioInputs in{
        .voice = voice, .counters = counters_, .active_speakers = speakers_, .playback = playback_};
    if (known) {
      in.sender = KnownSender{.identity = "ann", .stats = stats_};
    }
    return in;
  }

  // Frames of `parts` from frame `from` on, `count` of them.
  static void feed(RemoteAudioReader& reader, const std::vector<Tone>& parts, std::size_t& index,
                   std::size_t count, std::size_t size = 480) {
    for (std::size_t n = 0; n < count; ++n) {
      reader.take(tones(parts, index++, size));
    }
  }

  std::size_t muffled_warnings() const {
    std::size_t count = 0;
    for (const auto& line : log_.lines()) {
      count += line.find("voice: ann sounds muffled for a second") != std::string::npos ? 1 : 0;
    }
    return count;
  }

  route::testing::LogLines log_;
  rt::VirtualClock clock_;
  std::shared_ptr<CallCounters> counters_ = std::make_shared<CallCounters>();
  SharedLocked<std::vector<std::string>> speakers_ = std::make_shared<Locked<std::vector<std::string>>>();
  std::shared_ptr<CountingPlayback> playback_ = std::make_shared<CountingPlayback>();
  std::shared_ptr<RecordingStats> stats_ = std::make_shared<RecordingStats>();
};

TEST_F(RemoteAudioTest, ASecondGivesLevelAndPitch) {
  struct Case {
    const char* what;
    std::function<std::int16_t(std::size_t)> sample;
    std::uint64_t rms;
    std::int64_t freq;
    std::int64_t freq_tolerance;
  };
  // The level is in thousandths of full scale: 16384 / 32767 gives 500. The square wave holds each
  // sign for 24 samples, so a period is 48 samples, or 1 kHz at 48,000 samples a second. A
  // constant signal has no pitch and must give 0.
  for (const auto& c : std::vector<Case>{
           {"full scale", [](std::size_t) { return std::int16_t{32767}; }, 1000, 0, 0},
           {"1 kHz square", [](std::size_t i) { return std::int16_t((i / 24) % 2 == 0 ? 16384 : -16384); },
            500, 1000, 1},
           {"silence", [](std::size_t) { return std::int16_t{0}; }, 0, 0, 0},
       }) {
    for (bool voice : {true, false}) {
      // New counters have to be in place before inputs() hands them on, or the totals of the
      // previous run would be added to this one.
      counters_ = std::make_shared<CallCounters>();
      RemoteAudioReader reader(inputs(voice, false), clock_);
      for (std::size_t frame = 0; frame < 100; ++frame) {
        std::vector<std::int16_t> samples(480);
        for (std::size_t i = 0; i < samples.size(); ++i) {
          // The sample number runs across frames, which keeps the square wave unbroken at each
          // frame border.
          samples[i] = c.sample(frame * 480 + i);
        }
        reader.take(samples);
      }
      // A voice and a share's sound have separate counters. The checks below also make sure that
      // the frame counter of the other kind stays at 0.
      const auto& rms = voice ? counters_->rms : counters_->stream_rms;
      const auto& freq = voice ? counters_->freq_rx : counters_->stream_freq_rx;
      EXPECT_NEAR(static_cast<double>(rms.load()), static_cast<double>(c.rms), 1.0) << c.what << voice;
      EXPECT_NEAR(freq.load(), c.freq, c.freq_tolerance) << c.what << voice;
      EXPECT_EQ(counters_->frames_rx.load(), voice ? 100U : 0U) << c.what;
      EXPECT_EQ(counters_->samples_rx.load(), voice ? 48'000U : 0U) << c.what;
      EXPECT_EQ(counters_->stream_frames_rx.load(), voice ? 0U : 100U) << c.what;
    }
  }
}

TEST_F(RemoteAudioTest, OtherFrameLengthsAreCountedAndPlayedOnly) {
  auto in = inputs(true, true);
  in.band = std::make_shared<std::atomic<std::uint32_t>>(0);
  // `in` is moved into the reader, so the test keeps its own handle to the cell.
  auto band = in.band;
  RemoteAudioReader reader(std::move(in), clock_);
  std::size_t index = 0;
  // The same course of clear and muffled sound, with a clock step past 30 s, would bring a warning
  // and statistics with 480-sample frames. With 441 samples only the counters, the level and the
  // playback may change.
  feed(reader, kClear, index, 500, 441);
  clock_.advance(31s);
  feed(reader, kMuffled, index, 200, 441);
  feed(reader, kWideBand, index, 400, 441);
  EXPECT_EQ(counters_->frames_rx.load(), 1100U);
  EXPECT_EQ(counters_->samples_rx.load(), 1100U * 441);
  EXPECT_EQ(playback_->pushed, 1100U * 441);
  EXPECT_GT(counters_->rms.load(), 0U);
  EXPECT_EQ(muffled_warnings(), 0U);
  EXPECT_TRUE(stats_->samples.empty());
  EXPECT_EQ(band->load(), 0U);
}

TEST_F(RemoteAudioTest, WithoutAnIdentityOnlyTheBandIsMeasured) {
  auto in = inputs(true, false);
  in.band = std::make_shared<std::atomic<std::uint32_t>>(0);
  auto band = in.band;
  RemoteAudioReader reader(std::move(in), clock_);
  std::size_t index = 0;
  // Four clear seconds and a muffled one bring a warning for a known sender, so its absence below
  // comes from the missing identity and not from the sound.
  feed(reader, kClear, index, 400);
  feed(reader, kMuffled, index, 100);
  clock_.advance(31s);
  feed(reader, kClear, index, 1);
  EXPECT_EQ(muffled_warnings(), 0U);
  EXPECT_TRUE(stats_->samples.empty());
  EXPECT_EQ(band->load(), 8'000U);  // nothing above 5 kHz
}

TEST_F(RemoteAudioTest, MuffledWarningsAreFiveSecondsApartAtLeast) {
  struct Case {
    std::chrono::seconds gap;
    std::size_t warnings;
  };
  // The clock stands still while frames are fed, so the gap alone separates the two muffled
  // seconds: 3 s suppresses the second warning and 6 s allows it.
  for (const auto& c : std::vector<Case>{{3s, 1}, {6s, 2}}) {
    log_ = route::testing::LogLines();
    RemoteAudioReader reader(inputs(true, true), clock_);
    std::size_t index = 0;
    // Four clear seconds make the history the muffled ones are compared with.
    feed(reader, kClear, index, 400);
    feed(reader, kMuffled, index, 100);
    clock_.advance(c.gap);
    feed(reader, kMuffled, index, 100);
    EXPECT_EQ(muffled_warnings(), c.warnings) << c.gap.count();
  }
}

TEST_F(RemoteAudioTest, TheWarningSaysWhetherOthersSpeak) {
  // The sender does not count as another speaker: with only "ann" in the list the answer is still
  // false, and "bob" makes it true.
  for (const auto& [speakers, others] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{}, false}, {{"ann"}, false}, {{"ann", "bob"}, true}}) {
    log_ = route::testing::LogLines();
    speakers_->set(speakers);
    RemoteAudioReader reader(inputs(true, true), clock_);
    std::size_t index = 0;
    feed(reader, kClear, index, 400);
    feed(reader, kMuffled, index, 100);
    EXPECT_TRUE(log_.has(std::string("others speaking: ") + (others ? "true" : "false"))) << others;
    EXPECT_TRUE(log_.has("voice: ann sounds muffled for a second (top -")) << others;
  }
}

TEST_F(RemoteAudioTest, SpeechFiguresGoToTheStatisticsEveryThirtySeconds) {
  RemoteAudioReader reader(inputs(true, true), clock_);
  std::size_t index = 0;
  feed(reader, kClear, index, 400);
  feed(reader, kMuffled, index, 100);
  clock_.advance(29s);
  // The clock stands at 29 s, so this frame must not bring a report yet. It already belongs to the
  // sixth second of sound, which the 99 frames below complete.
  feed(reader, kClear, index, 1);
  EXPECT_TRUE(stats_->samples.empty());
  clock_.advance(1s);
  feed(reader, kClear, index, 99);
  feed(reader, kClear, index, 200);
  clock_.advance(30s);
  feed(reader, kClear, index, 1);
  // The first report covers 400 + 100 frames, 5 s with 1 s muffled. The second covers 1 + 99 + 200
  // frames, 3 s with none muffled, which shows that the figures start again at zero after a
  // report.
  EXPECT_EQ(stats_->samples, (std::vector<RecordingStats::Sample>{{"ann", 5, 1}, {"ann", 3, 0}}));
}

TEST_F(RemoteAudioTest, TheBandIsMeasuredAfreshAfterTenUndecidedSeconds) {
  auto in = inputs(true, false);
  in.band = std::make_shared<std::atomic<std::uint32_t>>(0);
  auto band = in.band;
  RemoteAudioReader reader(std::move(in), clock_);
  std::size_t index = 0;
  // A decision takes 300 frames, three seconds of sound; one frame fewer leaves the cell at 0.
  feed(reader, kWideBand, index, 299);
  EXPECT_EQ(band->load(), 0U);
  feed(reader, kWideBand, index, 1);
  EXPECT_EQ(band->load(), 20'000U);
  // The deciding frame counts as the first undecided one: the 1,000th after it starts a fresh detector,
  // which decides again 300 frames later. The record keeps its value until then.
  feed(reader, kNarrowBand, index, 1299);
  EXPECT_EQ(band->load(), 20'000U);
  feed(reader, kNarrowBand, index, 1);
  EXPECT_EQ(band->load(), 8'000U);
}

TEST_F(RemoteAudioTest, OnlyAShareSoundIsDumped) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "brelk-rx-dump";
  std::filesystem::create_directories(folder);
  for (bool voice : {true, false}) {
    const auto path = folder / (voice ? "voice.raw" : "share.raw");
    // A file left by an earlier run would make the check for the voice fail, as that case expects
    // no file at all.
    std::filesystem::remove(path);
    env::ScopedSource environment([&](std::string_view name) -> std::optional<std::string> {
      return name == "BRELK_STREAM_RX_DUMP" ? std::optional(path.string()) : std::nullopt;
    });
    {
      RemoteAudioReader reader(inputs(voice, false), clock_);
      reader.take(std::vector<std::int16_t>{1, -2, 0x1234});
      reader.take(std::vector<std::int16_t>{-32768});
    }
    EXPECT_EQ(std::filesystem::exists(path), !voice);
    if (!voice) {
      std::ifstream in(path, std::ios::binary);
      const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
      // Samples are stored as little-endian 16-bit values with no header or frame marks: 0x1234
      // becomes 34 12 and -2 becomes FE FF. The second frame follows the first directly.
      EXPECT_EQ(bytes, (std::vector<unsigned char>{0x01, 0x00, 0xFE, 0xFF, 0x34, 0x12, 0x00, 0x80}));
    }
  }
}

TEST_F(RemoteAudioTest, AnUnopenableDumpOnlyPlays) {
  env::ScopedSource environment([](std::string_view name) -> std::optional<std::string> {
    return name == "BRELK_STREAM_RX_DUMP" ? std::optional<std::string>("/nonexistent/dir/x.raw")
                                          : std::nullopt;
  });
  RemoteAudioReader reader(inputs(false, false), clock_);
  reader.take(std::vector<std::int16_t>(480, 5));
  // A dump that cannot be opened must cost the listener nothing: the frame is still played and
  // counted.
  EXPECT_EQ(playback_->pushed, 480U);
  EXPECT_EQ(counters_->stream_frames_rx.load(), 1U);
}

}  // namespace
}  // namespace brelk::voice
