/*
 * Checks the rewriter from outside, by building small RTP packets, rewriting them in place and
 * reading the header fields back. The helpers encode and decode the header themselves, so a
 * mistake in the production reader or writer cannot hide itself here.
 */
#include "platform/mediaroom/peer/rtp_rewriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelk::mediaroom {
namespace {

struct Header {
  std::uint8_t pt;
  std::uint16_t seq;
  std::uint32_t ts;
  std::uint32_t ssrc;
};

// Gives 13 bytes, a plain header and one payload byte. The payload type is not masked, so it must
// stay below 128 or it would set the marker.
std::vector<std::uint8_t> packet(Header h, bool marker = false) {
  std::vector<std::uint8_t> p{0x80, static_cast<std::uint8_t>((marker ? 0x80 : 0) | h.pt),
                              static_cast<std::uint8_t>(h.seq >> 8), static_cast<std::uint8_t>(h.seq)};
  for (auto v : {h.ts, h.ssrc}) {
    for (int i = 3; i >= 0; --i)
      p.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  p.push_back(0xAB);  // payload
  return p;
}

Header read(const std::vector<std::uint8_t>& p) {
  auto u32 = [&](std::size_t at) {
    return std::uint32_t{p[at]} << 24 | std::uint32_t{p[at + 1]} << 16 | std::uint32_t{p[at + 2]} << 8 |
           p[at + 3];
  };
  return {static_cast<std::uint8_t>(p[1] & 0x7f), static_cast<std::uint16_t>(p[2] << 8 | p[3]), u32(4),
          u32(8)};
}

// At 90000 Hz a switch adds 90000 / 30 = 3000 ticks. B's first packet follows sequence 0 and
// timestamp 7000, so it comes out as 1 and 10000. When A returns after 2 and 13000 it gets 3 and
// 16000, from a fresh offset and not its old one.
TEST(RtpRewriter, OneStreamAcrossSourceSwitches) {
  RtpRewriter rewriter(0x1234, 96, 90000);
  struct Step {
    Header in;
    std::uint16_t seq;
    std::uint32_t ts;
  };
  // Source A from 65534 (wrapping), then B with unrelated numbers, then A again.
  const std::vector<Step> steps{
      {{100, 65534, 1000, 0xA}, 65534, 1000}, {{100, 65535, 4000, 0xA}, 65535, 4000},
      {{100, 0, 7000, 0xA}, 0, 7000},         {{100, 500, 90000, 0xB}, 1, 10000},
      {{100, 501, 93000, 0xB}, 2, 13000},     {{100, 1, 10000, 0xA}, 3, 16000},
  };
  // One rewriter takes all the steps, so their order matters: each result depends on the packets
  // before it.
  for (const auto& step : steps) {
    auto p = packet(step.in, true);
    ASSERT_TRUE(rewriter.rewrite(p));
    const auto out = read(p);
    EXPECT_EQ(out.pt, 96);
    EXPECT_EQ(out.ssrc, 0x1234u);
    EXPECT_EQ(out.seq, step.seq) << "in seq " << step.in.seq;
    EXPECT_EQ(out.ts, step.ts) << "in seq " << step.in.seq;
    EXPECT_EQ(p[1] & 0x80, 0x80) << "marker kept";
    EXPECT_EQ(p.back(), 0xAB) << "payload untouched";
  }
}

TEST(RtpRewriter, LeavesWhatIsNotRtp) {
  RtpRewriter rewriter(1, 96, 90000);
  std::vector<std::uint8_t> short_one{0x80, 96, 0};
  EXPECT_FALSE(rewriter.rewrite(short_one));
  // Long enough to be RTP, so only the version bits can reject it: 0x40 is version 1.
  auto wrong_version = packet({96, 1, 1, 1});
  wrong_version[0] = 0x40;
  const auto before = wrong_version;
  EXPECT_FALSE(rewriter.rewrite(wrong_version));
  EXPECT_EQ(wrong_version, before);
}

}  // namespace
}  // namespace brelk::mediaroom
