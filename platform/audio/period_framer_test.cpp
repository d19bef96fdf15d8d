/*
 * Checks that bytes pushed in pieces of unequal length come out as periods of a fixed size, with
 * the rest held back. The lambdas copy what they are handed, and the copies are then compared with
 * the counting input. Silence pushed as a length takes its place in order between the data around
 * it.
 */
#include "platform/audio/period_framer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace brelk::audio {
namespace {

std::vector<std::byte> counting(std::size_t n, std::size_t start = 0) {
  std::vector<std::byte> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<std::byte>((start + i) & 0xff);
  }
  return out;
}

TEST(PeriodFramer, AnyChunkingGivesTheSameWholePeriods) {
  // 10 ms of 48 kHz mono 16-bit is 960 bytes; feed 5 periods in awkward chunks.
  const std::size_t period = 960;
  auto data = counting(5 * period + 100);
  // The input is 4900 bytes: 959 and 961 drift across the period edge by one byte a push, and 5000
  // must bring five periods out of a single push.
  for (std::size_t chunk : {1u, 7u, 100u, 959u, 960u, 961u, 5000u}) {
    PeriodFramer framer(period);
    std::vector<std::byte> seen;
    int periods = 0;
    for (std::size_t at = 0; at < data.size(); at += chunk) {
      auto piece = std::span(data).subspan(at, std::min(chunk, data.size() - at));
      framer.push(piece, [&](std::span<const std::byte> p) {
        ASSERT_EQ(p.size(), period);
        seen.insert(seen.end(), p.begin(), p.end());
        ++periods;
      });
    }
    EXPECT_EQ(periods, 5) << "chunk " << chunk;
    EXPECT_EQ(framer.pending(), 100u);
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), data.begin())) << "chunk " << chunk;
  }
}

TEST(PeriodFramer, GapsBecomeSilenceInPlace) {
  PeriodFramer framer(8);
  std::vector<std::vector<std::byte>> periods;
  auto keep = [&](std::span<const std::byte> p) { periods.emplace_back(p.begin(), p.end()); };
  framer.push(counting(3, 1), keep);
  // 3 + 7 + 6 bytes fill two periods of 8: five zeros close the first and two open the second, so
  // 9 lands at index 2.
  framer.push_zeros(7, keep);
  framer.push(counting(6, 9), keep);
  ASSERT_EQ(periods.size(), 2u);
  EXPECT_EQ(periods[0], (std::vector<std::byte>{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{0},
                                                std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}}));
  EXPECT_EQ(periods[1][0], std::byte{0});
  EXPECT_EQ(periods[1][2], std::byte{9});
}

}  // namespace
}  // namespace brelk::audio
