/*
 * Splits frames of several sizes around the packet limit, checks each packet's header and
 * descriptor, and joins the payloads again to compare them with the frame.
 */
#include "platform/mediaroom/peer/vp8_packetizer.h"

#include <gtest/gtest.h>

#include <numeric>

namespace brelk::mediaroom {
namespace {

TEST(Vp8Packetizer, SplitsWithStartAndMarkerAndKeepsTheBytes) {
  struct Case {
    std::size_t frame_bytes;
    std::size_t packets;
  };
  Vp8Packetizer packetizer(0xCAFE, 96, 101);  // 100 bytes of frame per packet
  // Runs on across the cases, as one packetizer serves them all: 1 + 1 + 2 + 3 packets take
  // sequence numbers 0 to 6.
  std::uint16_t expected_sequence = 0;
  for (const auto& c : {Case{1, 1}, Case{100, 1}, Case{101, 2}, Case{250, 3}}) {
    SCOPED_TRACE(c.frame_bytes);
    std::vector<std::uint8_t> frame(c.frame_bytes);
    std::iota(frame.begin(), frame.end(), std::uint8_t{7});
    const auto packets = packetizer.packetize({.data = frame, .timestamp = 90000});
    ASSERT_EQ(packets.size(), c.packets);
    std::vector<std::uint8_t> joined;
    for (std::size_t i = 0; i < packets.size(); ++i) {
      const auto& p = packets[i];
      // Header and descriptor take 13 bytes, so each packet must also carry some of the frame.
      ASSERT_GT(p.size(), 13u);
      EXPECT_EQ(p[0], 0x80);
      EXPECT_EQ(p[1] & 0x7f, 96);
      EXPECT_EQ((p[1] & 0x80) != 0, i + 1 == packets.size()) << "marker on the last only";
      EXPECT_EQ(static_cast<std::uint16_t>(p[2] << 8 | p[3]), expected_sequence++);
      // Timestamp 90000 is 0x00015F90, followed by the SSRC, both big-endian.
      EXPECT_EQ((std::vector<std::uint8_t>{p.begin() + 4, p.begin() + 12}),
                (std::vector<std::uint8_t>{0, 1, 0x5f, 0x90, 0, 0, 0xCA, 0xFE}));
      EXPECT_EQ(p[12], i == 0 ? 0x10 : 0x00);
      joined.insert(joined.end(), p.begin() + 13, p.end());
    }
    EXPECT_EQ(joined, frame);
  }
}

}  // namespace
}  // namespace brelk::mediaroom
