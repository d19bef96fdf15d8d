#include "platform/mediaroom/peer/received_audio_tally.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelk::mediaroom {
namespace {

using namespace std::chrono_literals;
using Clock = ReceivedAudioTally::Clock;

const Clock::time_point t0{};

TEST(ReceivedAudioTally, CountsFromArrivalToHandOverByTimestamp) {
  struct Step {
    enum { arrive, release, deliver, lose } what;
    std::uint16_t sequence = 0;
    std::uint64_t pts = 0;
    std::chrono::milliseconds at{};
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    AudioFigures figures;
  };
  for (const auto& c : std::vector<Case>{
           {"one packet",
            {{Step::arrive, 7, 0, 0ms}, {Step::release, 7, 100, 0ms}, {Step::deliver, 0, 100, 30ms}},
            {.samples_received = 480, .jitter_buffer_emitted = 1, .jitter_buffer_delay_seconds = 0.030}},
           {"a duplicate keeps the first arrival",
            {{Step::arrive, 7, 0, 0ms},
             {Step::arrive, 7, 0, 10ms},
             {Step::release, 7, 100, 10ms},
             {Step::deliver, 0, 100, 20ms}},
            {.samples_received = 480, .jitter_buffer_emitted = 1, .jitter_buffer_delay_seconds = 0.020}},
           {"audio of no released packet is only received",
            {{Step::deliver, 0, 100, 20ms}},
            {.samples_received = 480}},
           {"a packet released without an arrival is not timed",
            {{Step::release, 9, 100, 0ms}, {Step::deliver, 0, 100, 20ms}},
            {.samples_received = 480}},
           {"a dropped packet's audio never comes; the next one counts",
            {{Step::arrive, 1, 0, 0ms},
             {Step::arrive, 2, 0, 10ms},
             {Step::release, 1, 100, 10ms},
             {Step::release, 2, 200, 20ms},
             {Step::deliver, 0, 200, 40ms},
             {Step::deliver, 0, 100, 50ms}},
            {.samples_received = 960, .jitter_buffer_emitted = 1, .jitter_buffer_delay_seconds = 0.030}},
           {"sequence numbers wrap",
            {{Step::arrive, 65535, 0, 0ms},
             {Step::arrive, 0, 0, 10ms},
             {Step::release, 65535, 100, 10ms},
             {Step::release, 0, 200, 10ms},
             {Step::deliver, 0, 100, 20ms},
             {Step::deliver, 0, 200, 20ms}},
            {.samples_received = 960, .jitter_buffer_emitted = 2, .jitter_buffer_delay_seconds = 0.030}},
           {"lost audio covered",
            {{Step::lose, 0, 0, 0ms}, {Step::lose, 0, 0, 0ms}},
            {.concealed_samples = 960}},
       }) {
    ReceivedAudioTally tally;
    for (const auto& step : c.steps) {
      switch (step.what) {
        case Step::arrive:
          tally.packet_arrived(step.sequence, t0 + step.at);
          break;
        case Step::release:
          tally.packet_released(step.sequence, step.pts);
          break;
        case Step::deliver:
          tally.audio_delivered(step.pts, 480, t0 + step.at);
          break;
        case Step::lose:
          tally.loss_covered(480);
          break;
      }
    }
    const auto got = tally.figures();
    EXPECT_EQ(got.samples_received, c.figures.samples_received) << c.what;
    EXPECT_EQ(got.concealed_samples, c.figures.concealed_samples) << c.what;
    EXPECT_EQ(got.silent_concealed_samples, 0u) << c.what;
    EXPECT_EQ(got.jitter_buffer_emitted, c.figures.jitter_buffer_emitted) << c.what;
    EXPECT_NEAR(got.jitter_buffer_delay_seconds, c.figures.jitter_buffer_delay_seconds, 1e-9) << c.what;
  }
}

// However many packets are never released or never heard of again, what is kept stays bounded and
// later packets still count.
TEST(ReceivedAudioTally, ForgottenPacketsDoNotPileUp) {
  ReceivedAudioTally tally;
  for (std::uint32_t i = 0; i < 200'000; ++i) {
    const auto sequence = static_cast<std::uint16_t>(i);
    tally.packet_arrived(sequence, t0);
    if (i % 2 == 0)
      tally.packet_released(sequence, i);
  }
  tally.packet_arrived(5, t0);
  tally.packet_released(5, 1'000'000);
  tally.audio_delivered(1'000'000, 480, t0 + 10ms);
  EXPECT_EQ(tally.figures().jitter_buffer_emitted, 1u);
  EXPECT_NEAR(tally.figures().jitter_buffer_delay_seconds, 0.010, 1e-9);
}

}  // namespace
}  // namespace brelk::mediaroom
