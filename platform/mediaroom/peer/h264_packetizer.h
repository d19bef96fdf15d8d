#pragma once

#include "platform/mediaroom/peer/frame_depacketizer.h"
#include "platform/mediaroom/peer/frame_packetizer.h"
#include "platform/mediaroom/peer/rtp_packet.h"

namespace brelk::mediaroom {

// H.264 over RTP (RFC 6184, packetization mode 1) from Annex B access units: a NAL unit that fits
// goes alone, a larger one in FU-A fragments. Only the NAL headers are read, which frame encryption
// leaves clear (and its escaping keeps the units apart).
class H264Packetizer final : public FramePacketizer {
 public:
  H264Packetizer(std::uint32_t ssrc, std::uint8_t payload_type, std::size_t max_payload = kDefaultMaxPayload)
      : writer_(ssrc, payload_type), max_payload_(max_payload) {}

  std::vector<std::vector<std::uint8_t>> packetize(const EncodedFrame& frame) override;

 private:
  RtpPacketWriter writer_;
  std::size_t max_payload_;
};

// Reads single NAL units, STAP-A and FU-A into an Annex B access unit with four-byte start codes
// (the form frame encryption authenticates); key frames are those with an IDR slice.
class H264PayloadReader final : public PayloadReader {
 public:
  bool begins_frame(std::span<const std::uint8_t>) const override { return false; }
  bool append(std::span<const std::uint8_t> payload, AssembledFrame& frame) const override;
};

}  // namespace brelk::mediaroom
