/*
 * Feeds synthetic tones through both band analyzers and checks when they answer and what. Tone
 * frequencies lie inside the summed bands or clearly between them, so amplitude ratios translate
 * into the dB thresholds. Frames are numbered, and continuing the number across calls keeps the
 * sines unbroken; a phase jump would spread energy into other bands.
 */
#include "core/voice_processing/mic_band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace brelk::voice_processing {
namespace {

using audio_engine::Frame;

struct Tone {
  double hz;
  double amplitude;
};

// Frame `index` of a sum of steady tones.
Frame tones(const std::vector<Tone>& parts, std::size_t index) {
  Frame frame{};
  for (std::size_t i = 0; i < frame.size(); ++i) {
    double t = static_cast<double>(index * frame.size() + i) / 48000.0;
    double v = 0;
    for (auto [hz, amplitude] : parts) {
      v += amplitude * std::sin(2 * std::numbers::pi * hz * t);
    }
    frame[i] = audio_engine::round_to_i16(static_cast<float>(v * 32768.0));
  }
  return frame;
}

// The call at which the verdict came, and the verdict; 0 calls when none came within `frames`.
std::pair<std::size_t, std::uint8_t> first_verdict(const std::vector<Tone>& parts, std::size_t frames) {
  MicBandAnalyzer analyzer;
  for (std::size_t f = 0; f < frames; ++f) {
    auto v = measure_mic_band(analyzer, tones(parts, f), true);
    if (v != MicBandAnalyzer::kUndecided) {
      return {f + 1, v};
    }
  }
  return {0, MicBandAnalyzer::kUndecided};
}

TEST(MicBand, VerdictsOnBandLimitedSignals) {
  struct Case {
    const char* what;
    std::vector<Tone> parts;
    std::size_t at;
    std::uint8_t verdict;
  };
  const double top_27_below = 0.1 * std::pow(10.0, -27.0 / 20.0);
  // 6000 Hz falls in bin 64 and 12000 Hz in bin 128, so their amplitudes set the top ratio. At -27
  // dB it lies between -30 and -24 and the verdict waits for frame 1000; at -35 dB it is narrow at
  // 300.
  for (const auto& c : std::vector<Case>{
           {"ends at 4 kHz", {{1000, 0.3}, {3000, 0.1}}, 300, MicBandAnalyzer::kNarrow},
           {"full band", {{1000, 0.3}, {6000, 0.1}, {12000, 0.05}}, 300, MicBandAnalyzer::kFull},
           {"top band 27 dB below the middle",
            {{1000, 0.3}, {6000, 0.1}, {12000, top_27_below}},
            1000,
            MicBandAnalyzer::kFull},
           {"top band 35 dB below the middle",
            {{1000, 0.3}, {6000, 0.1}, {12000, 0.1 * std::pow(10.0, -35.0 / 20)}},
            300,
            MicBandAnalyzer::kNarrow},
       }) {
    // 1200 frames leave room beyond the longest wait of 1000.
    auto [at, verdict] = first_verdict(c.parts, 1200);
    EXPECT_EQ(at, c.at) << c.what;
    EXPECT_EQ(verdict, c.verdict) << c.what;
  }
}

TEST(MicBand, SilenceQuietFramesAndNonSpeechAreNotMeasured) {
  MicBandAnalyzer analyzer;
  Frame silence{};
  // Three reasons to skip a frame, in turn: no energy, too little (0.002 / sqrt(2) = 0.0014 RMS,
  // below 0.003162), and loud sound without the voice flag.
  for (std::size_t f = 0; f < 400; ++f) {
    EXPECT_EQ(analyzer.measure(silence, true), MicBandAnalyzer::kUndecided);
    EXPECT_EQ(analyzer.measure(tones({{1000, 0.002}}, f), true), MicBandAnalyzer::kUndecided);
    EXPECT_EQ(analyzer.measure(tones({{1000, 0.3}}, f), false), MicBandAnalyzer::kUndecided);
  }
  EXPECT_EQ(analyzer.measured_frames(), 0U);
}

TEST(MicBand, TheVerdictComesOnce) {
  MicBandAnalyzer analyzer;
  std::vector<Tone> narrow{{1000, 0.3}};
  for (std::size_t f = 0; f < 299; ++f) {
    ASSERT_EQ(analyzer.measure(tones(narrow, f), true), MicBandAnalyzer::kUndecided) << f;
  }
  EXPECT_EQ(analyzer.measure(tones(narrow, 299), true), MicBandAnalyzer::kNarrow);
  // Full-band tones would argue for the other verdict, yet they neither change it nor raise the
  // frame count.
  for (std::size_t f = 300; f < 320; ++f) {
    EXPECT_EQ(analyzer.measure(tones({{1000, 0.3}, {6000, 0.1}, {12000, 0.1}}, f), true),
              MicBandAnalyzer::kUndecided);
  }
  EXPECT_EQ(analyzer.verdict(), MicBandAnalyzer::kNarrow);
  EXPECT_EQ(analyzer.measured_frames(), 300U);
}

TEST(ReceivedBand, ReportsACollapsedSecondAgainstTheEarlierMedian) {
  ReceivedBandAnalyzer analyzer;
  std::vector<Tone> clear{{1000, 0.3}, {5000, 0.1}};
  std::vector<Tone> muffled{{1000, 0.3}, {5000, 0.01}};  // 20 dB less upper band
  std::size_t index = 0;
  auto second = [&](const std::vector<Tone>& parts) {
    BandDrop last;
    for (int f = 0; f < 100; ++f) {
      last = measure_received_band(analyzer, tones(parts, index++));
      // Sums are judged on the hundredth loud frame; earlier calls return an empty result.
      if (f < 99) {
        EXPECT_FALSE(last.dropped);
        EXPECT_EQ(last.drop_db, 0.0);
      }
    }
    return last;
  };
  // The first three seconds are never compared, even when muffled.
  EXPECT_FALSE(second(clear).dropped);
  EXPECT_FALSE(second(clear).dropped);
  EXPECT_FALSE(second(muffled).dropped);
  EXPECT_FALSE(second(clear).dropped);
  EXPECT_FALSE(second(clear).dropped);
  // The history holds four clear ratios and one muffled; sorted, index 2 is a clear one, so the
  // drop is the full 20 dB.
  auto drop = second(muffled);
  EXPECT_TRUE(drop.dropped);
  EXPECT_NEAR(drop.drop_db, 20.0, 1.0);
  // The muffled second stayed out of the history: the next one compares with the clear median again.
  drop = second(muffled);
  EXPECT_TRUE(drop.dropped);
  EXPECT_EQ(analyzer.drops(), 2U);
  // Collapsed seconds count as blocks although they are kept out of the history.
  EXPECT_EQ(analyzer.blocks(), 7U);
  Frame silence{};
  auto quiet = measure_received_band(analyzer, silence);
  EXPECT_FALSE(quiet.dropped);
  EXPECT_EQ(quiet.drop_db, 0.0);
}

}  // namespace
}  // namespace brelk::voice_processing
