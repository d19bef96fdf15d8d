/*
 * Feeds made-up running times to the timestamp counter, so the results do not depend on a real
 * clock. One test covers jitter, bursts and pauses, the other rounding over many frames.
 */
#include "platform/mediaroom/peer/sample_timestamps.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelk::mediaroom {
namespace {

using namespace std::chrono_literals;

// At 48000 Hz, 480 samples last 10 ms. A push at 69 ms when 20 ms is due lags 49 ms, within the 50
// ms limit; one at 500 ms lags 480 ms and sets a new anchor.
TEST(SampleTimestamps, StepByTheSamplesPushedUnlessTheyFallFarBehind) {
  struct Case {
    const char* name;
    std::vector<std::chrono::nanoseconds> pushed_at;  // running time of each 10 ms push
    std::vector<std::chrono::nanoseconds> expected;
  };
  const std::vector<Case> cases{
      {"uneven pacing", {1s, 1s + 9ms, 1s + 21ms, 1s + 29ms}, {1s, 1s + 10ms, 1s + 20ms, 1s + 30ms}},
      {"a burst runs ahead", {2s, 2s, 2s, 2s + 1ms}, {2s, 2s + 10ms, 2s + 20ms, 2s + 30ms}},
      {"late within the limit", {0s, 10ms, 69ms}, {0s, 10ms, 20ms}},
      {"a pause starts again from the clock", {0s, 10ms, 500ms, 509ms}, {0s, 10ms, 500ms, 510ms}},
  };
  for (const auto& c : cases) {
    SampleTimestamps timestamps(48000, 50ms);
    std::vector<std::chrono::nanoseconds> got;
    for (auto at : c.pushed_at)
      got.push_back(timestamps.next(at, 480));
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(SampleTimestamps, FractionalFramesDoNotDrift) {
  SampleTimestamps timestamps(48000, 1s);
  std::chrono::nanoseconds last{};
  // 441 samples is not a whole number of microseconds; a thousand of them still land exactly.
  for (int i = 0; i <= 1000; ++i)
    last = timestamps.next(i * 9'187'500ns, 441);
  // The last call has 441000 samples before it: 9 whole seconds, and 9000 samples more that make
  // 187500000 ns.
  EXPECT_EQ(last, 9'187'500'000ns);
}

}  // namespace
}  // namespace brelk::mediaroom
