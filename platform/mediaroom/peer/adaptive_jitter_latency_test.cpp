#include "platform/mediaroom/peer/adaptive_jitter_latency.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace brelk::mediaroom {
namespace {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

constexpr std::uint32_t kRate = 48'000;
constexpr std::uint32_t kPerPacket = 960;  // 20 ms of Opus

// A sender of one packet every 20 ms, its packets delayed on the way by what `delay` says of each.
class Stream {
 public:
  explicit Stream(std::uint32_t first_timestamp = 0) : timestamp_(first_timestamp) {}

  // Sends `count` packets; the number the receiver found late.
  template <class Delay>
  std::uint64_t send(AdaptiveJitterLatency& latency, int count, Delay delay) {
    const auto before = latency.late_packets();
    for (int i = 0; i < count; ++i) {
      latency.arrived(timestamp_, sent_ + delay());
      timestamp_ += kPerPacket;
      sent_ += 20ms;
    }
    return latency.late_packets() - before;
  }

  int seconds(int s) const { return s * 50; }

 private:
  std::uint32_t timestamp_;
  std::chrono::steady_clock::time_point sent_{std::chrono::hours(1)};
};

auto steady() {
  return [] { return 1ms; };
}

// Each packet delayed by 0-30 ms, the same draws every run.
auto jittery(std::mt19937& draws) {
  return [&draws] { return Millis(std::uniform_int_distribution<int>(0, 30)(draws)); };
}

AdaptiveJitterLatency::Limits limits() {
  return {};
}

TEST(AdaptiveJitterLatency, ASteadyStreamKeepsTheFloor) {
  for (const std::uint32_t first : {0u, 0xFFFF'0000u}) {  // the second wraps its timestamps
    AdaptiveJitterLatency latency(kRate, limits());
    Stream stream(first);
    EXPECT_EQ(stream.send(latency, stream.seconds(30), steady()), 0u) << first;
    EXPECT_EQ(latency.latency(), limits().floor) << first;
  }
}

TEST(AdaptiveJitterLatency, GrowsWithJitterSoThatNoPacketIsLateAfterwards) {
  std::mt19937 draws(7);
  AdaptiveJitterLatency latency(kRate, limits());
  Stream stream;
  stream.send(latency, stream.seconds(5), steady());
  const auto adapting = stream.send(latency, stream.seconds(1), jittery(draws));
  EXPECT_GT(adapting, 0u) << "the first late packets come before the depth grows";
  EXPECT_LE(adapting, 5u);
  EXPECT_GE(latency.latency(), 25ms);
  EXPECT_LE(latency.latency(), 30ms + limits().headroom);
  EXPECT_EQ(stream.send(latency, stream.seconds(60), jittery(draws)), 0u);
}

TEST(AdaptiveJitterLatency, ShrinksBackSlowlyWhenTheJitterEnds) {
  std::mt19937 draws(11);
  AdaptiveJitterLatency latency(kRate, limits());
  Stream stream;
  stream.send(latency, stream.seconds(10), jittery(draws));
  const Millis grown = latency.latency();
  ASSERT_GE(grown, 25ms);
  struct Check {
    int after_seconds;
    bool at_floor;
  };
  // Late packets are remembered for 5 s; then the depth goes down 1 ms every 100 ms.
  for (const auto& [after, at_floor] : std::vector<Check>{{4, false}, {6, false}, {10, true}}) {
    AdaptiveJitterLatency copy = latency;
    Stream quiet = stream;
    EXPECT_EQ(quiet.send(copy, quiet.seconds(after), steady()), 0u) << after;
    EXPECT_EQ(copy.latency() == limits().floor, at_floor) << after << " s: " << copy.latency().count();
    if (after == 4) {
      EXPECT_EQ(copy.latency(), grown) << "nothing is given back while late packets are remembered";
    }
  }
}

TEST(AdaptiveJitterLatency, StaysWithinItsLimits) {
  struct Case {
    Millis delay_step;  // each packet later than the one before by this much, up to a second
    Millis expected;
  };
  for (const auto& [step, expected] : std::vector<Case>{{0ms, 5ms}, {10ms, 200ms}}) {
    AdaptiveJitterLatency latency(kRate, limits());
    Stream stream;
    Millis delay{};
    stream.send(latency, 50, [&] { return delay = std::min(delay + step, Millis(1000)); });
    EXPECT_EQ(latency.latency(), expected) << step.count();
  }
}

}  // namespace
}  // namespace brelk::mediaroom
