#pragma once

#include "platform/mediaroom/peer/frame_packetizer.h"
#include "platform/mediaroom/peer/rtp_packet.h"

namespace brelk::mediaroom {

// VP8 over RTP (RFC 7741): a one-byte payload descriptor (start of partition 0 on the first packet).
class Vp8Packetizer final : public FramePacketizer {
 public:
  Vp8Packetizer(std::uint32_t ssrc, std::uint8_t payload_type, std::size_t max_payload = kDefaultMaxPayload)
      : writer_(ssrc, payload_type), max_chunk_(max_payload - 1) {}

  std::vector<std::vector<std::uint8_t>> packetize(const EncodedFrame& frame) override;

 private:
  RtpPacketWriter writer_;
  std::size_t max_chunk_;
};

}  // namespace brelk::mediaroom
