/*
 * Drives the tally directly with made-up times and samples, without a pipeline, and checks the
 * totals that figures() returns. The table tests build a fresh tally for each case, since its
 * totals only grow and its memory of the last audio carries over. Packet timing, sample counts,
 * losses in silence and the limit on remembered arrivals are covered separately.
 */
#include "platform/mediaroom/peer/received_audio_tally.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelk::mediaroom {
namespace {

using namespace std::chrono_literals;
using Clock = ReceivedAudioTally::Clock;

// Only differences between times matter to the tally, so any fixed start will do and no test waits
// on the real clock.
const Clock::time_point t0{};

TEST(ReceivedAudioTally, TimesEachPacketFromArrivalToRelease) {
  struct Step {
    enum { arrive, release } what;
    std::uint16_t sequence = 0;
    std::chrono::milliseconds at{};
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::uint64_t emitted;
    double delay_seconds;
  };
  // The expected delay is the sum of all waits. In the reordered case packet 1 waits 20 ms and
  // packet 2 waits 30 ms, giving 0.050. A repeated release finds its slot already emptied and adds
  // nothing. At the wrap, 65535 and 0 fall into slots 1023 and 0 and wait 20 ms and 10 ms. A
  // release earlier than its arrival is still counted, with its wait held at zero.
  for (const auto& c : std::vector<Case>{
           {"one packet", {{Step::arrive, 7, 0ms}, {Step::release, 7, 30ms}}, 1, 0.030},
           {"in a different order",
            {{Step::arrive, 2, 10ms},
             {Step::arrive, 1, 20ms},
             {Step::release, 1, 40ms},
             {Step::release, 2, 40ms}},
            2,
            0.050},
           {"a duplicate keeps the first arrival and leaves once",
            {{Step::arrive, 7, 0ms},
             {Step::arrive, 7, 10ms},
             {Step::release, 7, 20ms},
             {Step::release, 7, 30ms}},
            1,
            0.020},
           {"a packet released without an arrival is not counted", {{Step::release, 9, 20ms}}, 0, 0},
           {"a packet given up never leaves",
            {{Step::arrive, 1, 0ms}, {Step::arrive, 2, 10ms}, {Step::release, 2, 30ms}},
            1,
            0.020},
           {"sequence numbers wrap",
            {{Step::arrive, 65535, 0ms},
             {Step::arrive, 0, 10ms},
             {Step::release, 65535, 20ms},
             {Step::release, 0, 20ms}},
            2,
            0.030},
           {"a release before the arrival's time counts no wait",
            {{Step::arrive, 3, 20ms}, {Step::release, 3, 10ms}},
            1,
            0},
       }) {
    ReceivedAudioTally tally;
    for (const auto& step : c.steps) {
      if (step.what == Step::arrive)
        tally.packet_arrived(step.sequence, t0 + step.at);
      else
        tally.packet_released(step.sequence, t0 + step.at);
    }
    const auto got = tally.figures();
    EXPECT_EQ(got.jitter_buffer_emitted, c.emitted) << c.what;
    // Delays add up as floating-point seconds, so an exact comparison could fail on rounding.
    EXPECT_NEAR(got.jitter_buffer_delay_seconds, c.delay_seconds, 1e-9) << c.what;
  }
}

TEST(ReceivedAudioTally, CountsDecodedAndCoveredSamples) {
  const std::vector<std::int16_t> speech(480, 8'000);
  ReceivedAudioTally tally;
  tally.audio_delivered(speech);
  tally.audio_delivered(speech);
  tally.loss_covered(960);
  // Fields not named here take their defaults, so this also checks that a loss after speech adds
  // nothing to the silent count.
  EXPECT_EQ(tally.figures(), (AudioFigures{.samples_received = 960, .concealed_samples = 960}));
}

// Lost audio covered while the stream was silent counts as concealed in silence too.
TEST(ReceivedAudioTally, TellsLossesInSilenceApart) {
  const std::vector<std::int16_t> speech(480, 8'000);
  // The mean square is 20 * 20 = 400, below the tally's limit of 1000; the speech above has
  // 64,000,000.
  const std::vector<std::int16_t> hiss(480, 20);
  const std::vector<std::int16_t> quiet(480, 0);
  struct Case {
    const char* what;
    std::vector<const std::vector<std::int16_t>*> before;
    std::uint64_t silent_concealed;
  };
  // Only the last block handed over before the loss decides, so the mixed cases differ just in
  // their order.
  for (const auto& c : std::vector<Case>{
           {"nothing heard yet", {}, 0},
           {"after speech", {&speech}, 0},
           {"after silence", {&quiet}, 480},
           {"after a hiss below -60 dBFS", {&hiss}, 480},
           {"after speech that fell silent", {&speech, &quiet}, 480},
           {"after silence that turned to speech", {&quiet, &speech}, 0},
       }) {
    ReceivedAudioTally tally;
    for (const auto* audio : c.before)
      tally.audio_delivered(*audio);
    tally.loss_covered(480);
    const auto got = tally.figures();
    EXPECT_EQ(got.concealed_samples, 480u) << c.what;
    EXPECT_EQ(got.silent_concealed_samples, c.silent_concealed) << c.what;
  }
}

// However many packets are given up, what is kept stays bounded and later packets still count.
TEST(ReceivedAudioTally, GivenUpPacketsDoNotPileUp) {
  ReceivedAudioTally tally;
  // The sequence wraps about three times. Even packets leave after 1 ms, giving 100,000 releases
  // and 100 s of delay in total; odd ones stay until a later packet with the same remainder modulo
  // 1024 overwrites their slot.
  for (std::uint32_t i = 0; i < 200'000; ++i) {
    const auto sequence = static_cast<std::uint16_t>(i);
    tally.packet_arrived(sequence, t0);
    if (i % 2 == 0)
      tally.packet_released(sequence, t0 + 1ms);
  }
  EXPECT_EQ(tally.figures().jitter_buffer_emitted, 100'000u);
  // Slot 5 still holds the abandoned packet 3077 here. The new arrival must replace it for the
  // release to match and add its 10 ms.
  tally.packet_arrived(5, t0);
  tally.packet_released(5, t0 + 10ms);
  EXPECT_EQ(tally.figures().jitter_buffer_emitted, 100'001u);
  EXPECT_NEAR(tally.figures().jitter_buffer_delay_seconds, 100.010, 1e-6);
}

}  // namespace
}  // namespace brelk::mediaroom
