/*
 * Checks the packetizer and the payload reader against each other: frames are packetized, each
 * packet's RTP fields and payload headers are compared with a table, and the payloads are joined
 * back into the same bytes. A second test feeds the reader handwritten payloads, for STAP-A, which
 * the packetizer does not produce, and for sequences it must refuse.
 */
#include "platform/mediaroom/peer/h264_packetizer.h"

#include <gtest/gtest.h>

namespace brelk::mediaroom {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An access unit of NAL units of the given types and sizes (header included), with long start codes.
Bytes access_unit(std::initializer_list<std::pair<std::uint8_t, std::size_t>> units) {
  // Filler bytes run from 0x10 to 0xd7 and are never zero, so no start code can appear inside a
  // unit.
  Bytes out;
  for (auto [header, size] : units) {
    out.insert(out.end(), {0, 0, 0, 1, header});
    for (std::size_t i = 1; i < size; ++i)
      out.push_back(static_cast<std::uint8_t>(0x10 + i % 200));
  }
  return out;
}

TEST(H264Packetizer, SingleUnitsAndFragmentsWithTheMarkerOnTheLast) {
  struct Case {
    const char* name;
    Bytes frame;
    // Per packet: the NAL type in the payload's first byte, and for FU-A the S/E bits and carried type.
    std::vector<std::pair<int, std::uint8_t>> packets;
  };
  // With a limit of 100, a fragment carries 98 body bytes. The 296-byte IDR has a body of 295,
  // sent as 98, 98, 98 and 1; the 197-byte one has 196, which fills two fragments with no empty
  // third.
  const Case cases[] = {
      {"fits exactly", access_unit({{0x41, 100}}), {{1, 0}}},
      {"one byte over", access_unit({{0x41, 101}}), {{28, 0x81}, {28, 0x41}}},
      {"parameter sets then a large IDR",
       access_unit({{0x67, 10}, {0x68, 4}, {0x65, 296}}),
       {{7, 0}, {8, 0}, {28, 0x85}, {28, 0x05}, {28, 0x05}, {28, 0x45}}},
      {"fragment boundary exact", access_unit({{0x65, 197}}), {{28, 0x85}, {28, 0x45}}},
      {"nothing after the start code", Bytes{1, 2, 3}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    H264Packetizer packetizer(0xCAFE, 102, 100);
    const auto packets = packetizer.packetize({.data = c.frame, .timestamp = 3000});
    ASSERT_EQ(packets.size(), c.packets.size());
    AssembledFrame joined;
    H264PayloadReader reader;
    for (std::size_t i = 0; i < packets.size(); ++i) {
      const auto rtp = read_rtp(packets[i]);
      ASSERT_TRUE(rtp.has_value());
      EXPECT_LE(rtp->payload.size(), 100u);
      EXPECT_EQ(rtp->sequence, i);
      EXPECT_EQ(rtp->timestamp, 3000u);
      EXPECT_EQ(rtp->marker, i + 1 == packets.size()) << "marker on the last only";
      EXPECT_EQ(rtp->payload[0] & 0x1f, c.packets[i].first) << i;
      if (c.packets[i].first == 28) {
        // Byte 4 is the header of the frame's first unit, not of the fragmented one. The
        // comparison holds for the parameter set case because 0x67 and 0x65 share the top bits
        // 0x60.
        EXPECT_EQ(rtp->payload[0] & 0xe0, c.frame[4] & 0xe0) << "NRI kept";
        EXPECT_EQ(rtp->payload[1], c.packets[i].second) << i;
      }
      ASSERT_TRUE(reader.append(rtp->payload, joined));
    }
    EXPECT_FALSE(joined.open);
    // The input without any unit yields no packets, so joined stays empty and would not equal its
    // three bytes.
    if (!packets.empty()) {
      EXPECT_EQ(joined.data, c.frame);
    }
  }
}

TEST(H264PayloadReader, ReadsAggregatesAndRefusesBrokenFragments) {
  H264PayloadReader reader;
  AssembledFrame frame;
  // STAP-A with SPS (2 bytes) and PPS (1 byte), then an IDR.
  ASSERT_TRUE(reader.append(Bytes{24, 0, 2, 0x67, 9, 0, 1, 0x68}, frame));
  ASSERT_TRUE(reader.append(Bytes{0x65, 7}, frame));
  EXPECT_EQ(frame.data, (Bytes{0, 0, 0, 1, 0x67, 9, 0, 0, 0, 1, 0x68, 0, 0, 0, 1, 0x65, 7}));
  EXPECT_TRUE(frame.key_frame);

  struct Case {
    const char* name;
    std::vector<Bytes> payloads;  // the last is refused
  };
  // 0x85 is a start fragment of type 5 without the end bit, so it leaves the frame open for the
  // payload after it. The short STAP-A announces five bytes and has one.
  const Case refused[] = {
      {"STAP-A cut short", {{24, 0, 5, 0x67}}},
      {"middle fragment first", {{28, 0x05, 1}}},
      {"start inside a fragment", {{28, 0x85, 1}, {28, 0x85, 2}}},
      {"single unit inside a fragment", {{28, 0x85, 1}, {0x41, 2}}},
      {"STAP-B", {{25, 0, 0, 1, 0x41}}},
      {"empty", {{}}},
  };
  for (const auto& c : refused) {
    AssembledFrame f;
    // Payloads before the last must be accepted, so that the refusal comes from the state they set
    // up.
    for (std::size_t i = 0; i + 1 < c.payloads.size(); ++i)
      ASSERT_TRUE(reader.append(c.payloads[i], f)) << c.name;
    EXPECT_FALSE(reader.append(c.payloads.back(), f)) << c.name;
  }
}

}  // namespace
}  // namespace brelk::mediaroom
