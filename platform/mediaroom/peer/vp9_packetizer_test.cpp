/*
 * Runs the VP9 packetizer and payload reader against each other and against hand-written bytes.
 * The first test cuts frames of chosen sizes into RTP packets, checks the descriptor of each
 * packet and feeds the payloads to the reader, which must give back the same frame. The second
 * gives the reader single payloads, well formed and broken, so descriptor fields the packetizer
 * does not write are covered too.
 */
#include "platform/mediaroom/peer/vp9_packetizer.h"

#include <gtest/gtest.h>

#include <numeric>

namespace brelk::mediaroom {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Vp9Packetizer, DescriptorsMarkStartEndPredictionAndSize) {
  struct Case {
    const char* name;
    std::size_t frame_bytes;
    bool key_frame;
    int width;
    std::vector<std::uint8_t> first_bytes;  // the descriptor's first byte of each packet
  };
  // 100 bytes of payload a packet: 95 of frame after a 5-byte descriptor, 90 after a key frame's
  // scalability structure with the size (5 more), 94 after one without (1 more).
  const Case cases[] = {
      {"delta, fits", 95, false, 0, {0xec}},
      {"delta, one byte over", 96, false, 0, {0xe8, 0xe4}},
      {"key with size", 90, true, 320, {0xae}},
      {"key with size, split", 91 + 95, true, 320, {0xaa, 0xa0, 0xa4}},
      {"key, size unknown", 94, true, 0, {0xae}},
  };
  // Starts two below the 15-bit limit so that the table crosses the wrap: the five frames carry
  // 0x7ffe, 0x7fff, 0, 1 and 2. One packetizer serves all cases, so their order matters.
  std::uint16_t picture_id = 0x7ffe;
  Vp9Packetizer packetizer(0xBEEF, 98, picture_id, 100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes frame(c.frame_bytes);
    // Counting bytes make a lost, repeated or swapped chunk show up in the joined frame.
    std::iota(frame.begin(), frame.end(), std::uint8_t{1});
    const auto packets = packetizer.packetize(
        {.data = frame, .timestamp = 90, .key_frame = c.key_frame, .width = c.width, .height = 180});
    ASSERT_EQ(packets.size(), c.first_bytes.size());
    AssembledFrame joined;
    Vp9PayloadReader reader;
    for (std::size_t i = 0; i < packets.size(); ++i) {
      const auto rtp = read_rtp(packets[i]);
      ASSERT_TRUE(rtp.has_value());
      EXPECT_LE(rtp->payload.size(), 100u);
      EXPECT_EQ(rtp->marker, i + 1 == packets.size());
      // The bits are 0x80 picture id, 0x40 predicted, 0x20 layers, 0x08 start, 0x04 end and 0x02
      // structure. A split delta frame thus gives 0xe8, then 0xe4.
      EXPECT_EQ(rtp->payload[0], c.first_bytes[i]) << i;
      EXPECT_EQ(rtp->payload[1] << 8 | rtp->payload[2], 0x8000 | picture_id) << "15-bit picture id";
      EXPECT_EQ(rtp->payload[3], 0) << "base layer";
      EXPECT_EQ(rtp->payload[4], picture_id & 0xff) << "TL0PICIDX";
      if (rtp->payload[0] & 0x02) {
        // Width 320 is sent big-endian as 1, 64 (1 * 256 + 64) and height 180 as 0, 180.
        const auto structure = c.width ? Bytes{0x10, 1, 64, 0, 180} : Bytes{0x00};
        EXPECT_EQ(
            (Bytes{rtp->payload.begin() + 5, rtp->payload.begin() + 5 + static_cast<long>(structure.size())}),
            structure);
      }
      ASSERT_TRUE(reader.append(rtp->payload, joined));
    }
    EXPECT_EQ(joined.data, frame);
    EXPECT_EQ(joined.key_frame, c.key_frame);
    EXPECT_FALSE(joined.open);
    picture_id = (picture_id + 1) & 0x7fff;
  }
}

TEST(Vp9PayloadReader, SkipsEveryDescriptorFieldAndRefusesBrokenOnes) {
  struct Case {
    const char* name;
    Bytes payload;
    std::optional<Bytes> frame;  // nullopt: refused
  };
  // In the flexible case the low bit of 0x03 says another reference follows, and 0x04 has it
  // clear, so 7 is the first frame byte. In the group case 0x38 announces two sizes and a group,
  // whose single entry 0x08 has two reference bytes.
  const Case cases[] = {
      {"bare", {0x0c, 7}, Bytes{7}},
      {"short picture id", {0x8c, 0x05, 7}, Bytes{7}},
      {"layers, non-flexible", {0xac, 0x81, 0x12, 0x00, 0x09, 7}, Bytes{7}},
      {"flexible with two references", {0xdc, 0x81, 0x12, 0x03, 0x04, 7}, Bytes{7}},
      {"structure with sizes and a group",
       {0x0e, 0x38, 0, 1, 0, 1, 0, 2, 0, 2, 0x01, 0x08, 0x02, 0x03, 7},
       Bytes{7}},
      {"picture id cut short", {0x8c, 0x80}, std::nullopt},
      {"structure cut short", {0x0e, 0x10, 0, 1}, std::nullopt},
      {"end without start", {0x04, 7}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  Vp9PayloadReader reader;
  for (const auto& c : cases) {
    AssembledFrame f;
    const bool ok = reader.append(c.payload, f);
    EXPECT_EQ(ok, c.frame.has_value()) << c.name;
    if (ok && c.frame) {
      EXPECT_EQ(f.data, *c.frame) << c.name;
    }
  }
}

}  // namespace
}  // namespace brelk::mediaroom
