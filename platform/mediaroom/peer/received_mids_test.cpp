/*
 * Builds RTP packets byte by byte, feeds them to the mid map and checks which section each SSRC
 * ends up with. The helper writes real one-byte header extensions, so the parsing is exercised
 * along with the rule that the first name stays.
 */
#include "platform/mediaroom/peer/received_mids.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace brelk::mediaroom {
namespace {

// An RTP packet of `ssrc` carrying one-byte header extension elements {id, text}.
std::vector<std::uint8_t> packet_of(std::uint32_t ssrc,
                                    const std::vector<std::pair<int, std::string_view>>& elements) {
  std::vector<std::uint8_t> body;
  for (const auto& [id, text] : elements) {
    // The id goes in the high four bits and the length minus one in the low four, so id 4 with
    // "13" gives 0x41. The text must therefore hold 1 to 16 bytes.
    body.push_back(static_cast<std::uint8_t>(id << 4 | (text.size() - 1)));
    body.insert(body.end(), text.begin(), text.end());
  }
  // The extension's length is counted in 32-bit words, so zero bytes fill up the last one.
  while (body.size() % 4 != 0)
    body.push_back(0);
  // 0x80 is RTP version 2 alone; 0x90 also sets the bit that announces a header extension.
  std::vector<std::uint8_t> packet{elements.empty() ? std::uint8_t{0x80} : std::uint8_t{0x90},
                                   96,
                                   0,
                                   1,
                                   0,
                                   0,
                                   0,
                                   0,
                                   static_cast<std::uint8_t>(ssrc >> 24),
                                   static_cast<std::uint8_t>(ssrc >> 16),
                                   static_cast<std::uint8_t>(ssrc >> 8),
                                   static_cast<std::uint8_t>(ssrc)};
  if (!elements.empty()) {
    // The count leaves out the four-byte extension header. Elements {10, "f"} and {4, "13"} take 5
    // bytes, padded to 8, which makes 2 words.
    const auto words = body.size() / 4;
    packet.insert(packet.end(),
                  {0xBE, 0xDE, static_cast<std::uint8_t>(words >> 8), static_cast<std::uint8_t>(words)});
    packet.insert(packet.end(), body.begin(), body.end());
  }
  packet.insert(packet.end(), {1, 2, 3});
  return packet;
}

TEST(ReceivedMids, EachStreamKeepsTheSectionItsFirstNamingPacketGives) {
  ReceivedMids mids;
  mids.set_extension_id(4);
  mids.observe(packet_of(1, {}));                      // names none yet
  mids.observe(packet_of(1, {{10, "f"}, {4, "13"}}));  // after another element
  mids.observe(packet_of(1, {{4, "7"}}));              // too late: the stream's section is known
  mids.observe(packet_of(2, {{4, "8"}}));
  mids.observe(packet_of(3, {{5, "9"}}));  // another extension only
  EXPECT_EQ(mids.mid_of(1), "13");
  EXPECT_EQ(mids.mid_of(2), "8");
  EXPECT_EQ(mids.mid_of(3), std::nullopt);
  EXPECT_EQ(mids.mid_of(4), std::nullopt);
}

TEST(ReceivedMids, WithoutTheExtensionInTheDescriptionNothingIsRead) {
  ReceivedMids mids;
  // Seen while the id is still 0, this packet must leave no entry behind; the same packet is
  // learned from once the id is set.
  mids.observe(packet_of(1, {{4, "13"}}));
  EXPECT_EQ(mids.mid_of(1), std::nullopt);
  // Its first byte announces an extension, but it ends before the SSRC, so it has to be dropped by
  // its length.
  const std::vector<std::uint8_t> short_packet{0x90, 96, 0};
  mids.set_extension_id(4);
  mids.observe(short_packet);
  mids.observe(packet_of(1, {{4, "13"}}));
  EXPECT_EQ(mids.mid_of(1), "13");
}

}  // namespace
}  // namespace brelk::mediaroom
