#include "testing/mediaserver/key_frame_start.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/mediaroom/peer/h264_packetizer.h"
#include "platform/mediaroom/peer/rtp_packet.h"
#include "platform/mediaroom/peer/vp8_packetizer.h"
#include "platform/mediaroom/peer/vp9_packetizer.h"

namespace brelk::mediaserver {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes rtp(const Bytes& payload) {
  mediaroom::RtpPacketWriter writer(1234, 96);
  auto packet = writer.start(0, true, payload.size());
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

// The packets our own packetizers make of a frame of 3000 bytes, the first byte given.
std::vector<Bytes> packets_of(std::string_view encoding, bool key_frame, Bytes frame) {
  const mediaroom::EncodedFrame encoded{.data = frame, .timestamp = 90, .key_frame = key_frame};
  if (encoding == "VP8")
    return mediaroom::Vp8Packetizer(1, 96).packetize(encoded);
  if (encoding == "VP9")
    return mediaroom::Vp9Packetizer(1, 98).packetize(encoded);
  return mediaroom::H264Packetizer(1, 102).packetize(encoded);
}

Bytes frame_starting(Bytes start) {
  start.resize(3000, 0x55);
  return start;
}

TEST(KeyFrameStart, ThePacketsAKeyFrameStartsWith) {
  struct Case {
    std::string encoding;
    bool key_frame;
    Bytes frame;
    std::set<std::size_t> starting;  // the packets a switch may be made at
  };
  const std::vector<Case> cases{
      // VP8's payload header: the lowest bit clear on a key frame.
      {"VP8", true, frame_starting({0x10, 0x02, 0x00, 0x9d, 0x01, 0x2a}), {0}},
      {"VP8", false, frame_starting({0x11, 0x02, 0x00}), {}},
      {"VP9", true, frame_starting({0x82}), {0}},
      {"VP9", false, frame_starting({0x86}), {}},
      // An IDR slice after its parameter sets (each a packet of its own, the slice in fragments), and
      // one alone; a slice of another frame.
      {"H264",
       true,
       frame_starting({0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xce, 0, 0, 0, 1, 0x65, 0x88}),
       {0, 2}},
      {"H264", true, frame_starting({0, 0, 0, 1, 0x65, 0x88}), {0}},
      {"H264", false, frame_starting({0, 0, 0, 1, 0x41, 0x9a}), {}},
  };
  for (const auto& c : cases) {
    const auto packets = packets_of(c.encoding, c.key_frame, c.frame);
    ASSERT_GT(packets.size(), 2u) << c.encoding;
    for (std::size_t i = 0; i < packets.size(); ++i)
      EXPECT_EQ(starts_key_frame(c.encoding, packets[i]), c.starting.contains(i))
          << c.encoding << (c.key_frame ? " key frame" : " delta frame") << ", packet " << i;
  }
}

TEST(KeyFrameStart, AnAggregateHoldingTheParameterSetsStartsAKeyFrame) {
  EXPECT_EQ(starts_key_frame("H264", rtp({0x18, 0x00, 0x02, 0x67, 0x42, 0x00, 0x02, 0x68, 0xce})), true);
  EXPECT_EQ(starts_key_frame("H264", rtp({0x18, 0x00, 0x02, 0x06, 0x05, 0x00, 0x02, 0x41, 0x9a})), false);
  // An aggregate whose sizes run past its end.
  EXPECT_EQ(starts_key_frame("H264", rtp({0x18, 0x00, 0x09, 0x06, 0x05})), false);
}

TEST(KeyFrameStart, VP8sLongDescriptorIsReadAsCurrentClientsWriteIt) {
  struct Case {
    Bytes payload;
    bool key_frame;
  };
  const std::vector<Case> cases{
      // X, then I with a 15-bit picture id, L with TL0PICIDX and T with the layer byte.
      {{0x90, 0xe0, 0x80, 0x01, 0x05, 0x20, 0x10, 0x02, 0x00}, true},
      {{0x90, 0xe0, 0x80, 0x01, 0x05, 0x20, 0x11, 0x02, 0x00}, false},
      // A 7-bit picture id.
      {{0x90, 0x80, 0x05, 0x10, 0x02}, true},
      // Not the start of partition 0.
      {{0x80, 0x80, 0x05, 0x10, 0x02}, false},
      {{0x91, 0x80, 0x05, 0x10, 0x02}, false},
      // Cut short.
      {{0x90, 0xe0, 0x80}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(starts_key_frame("VP8", rtp(c.payload)), c.key_frame) << testing::PrintToString(c.payload);
}

TEST(KeyFrameStart, UpperSpatialLayersAndUnknownEncodingsTellNothing) {
  // VP9 with layer indices: a frame of spatial layer 1 is no key frame to switch at.
  EXPECT_EQ(starts_key_frame("VP9", rtp({0xa8, 0x05, 0x02, 0x00})), false);
  EXPECT_EQ(starts_key_frame("VP9", rtp({0xa8, 0x05, 0x00, 0x00})), true);
  EXPECT_EQ(starts_key_frame("OPUS", rtp({0x78, 0x01})), std::nullopt);
  EXPECT_EQ(starts_key_frame("VP8", Bytes{0x80, 0x60}), std::nullopt);
}

}  // namespace
}  // namespace brelk::mediaserver
