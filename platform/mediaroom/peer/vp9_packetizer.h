#pragma once

#include "platform/mediaroom/peer/frame_depacketizer.h"
#include "platform/mediaroom/peer/frame_packetizer.h"
#include "platform/mediaroom/peer/rtp_packet.h"

namespace brelk::mediaroom {

// VP9 over RTP (RFC 9628), one spatial and temporal layer, non-flexible mode: every packet carries a
// 15-bit picture id, whether the frame is predicted from an earlier one, the layer indices with
// TL0PICIDX, and the start and end of the frame; the first packet of a key frame also carries the
// scalability structure, with the picture size when it is known. Nothing of the frame itself is read.
class Vp9Packetizer final : public FramePacketizer {
 public:
  Vp9Packetizer(std::uint32_t ssrc, std::uint8_t payload_type, std::uint16_t first_picture_id = 0,
                std::size_t max_payload = kDefaultMaxPayload)
      : writer_(ssrc, payload_type), picture_id_(first_picture_id & 0x7fff), max_payload_(max_payload) {}

  std::vector<std::vector<std::uint8_t>> packetize(const EncodedFrame& frame) override;

 private:
  RtpPacketWriter writer_;
  std::uint16_t picture_id_;
  std::size_t max_payload_;
};

// Reads the payload descriptor (flexible mode and layer fields too) and joins the frames between its
// start and end bits; key frames are those not predicted from an earlier frame.
class Vp9PayloadReader final : public PayloadReader {
 public:
  bool begins_frame(std::span<const std::uint8_t> payload) const override;
  bool append(std::span<const std::uint8_t> payload, AssembledFrame& frame) const override;
};

}  // namespace brelk::mediaroom
