#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brelk::mediaroom {

// Cuts encoded VP8 frames into RTP packets (RFC 7741) without reading the frame itself, so encrypted
// frames go too: a one-byte payload descriptor (start of partition 0 on the first packet), the
// marker on the last.
class Vp8Packetizer {
 public:
  Vp8Packetizer(std::uint32_t ssrc, std::uint8_t payload_type, std::size_t max_payload = 1100)
      : ssrc_(ssrc), payload_type_(payload_type), max_chunk_(max_payload - 1) {}

  std::vector<std::vector<std::uint8_t>> packetize(std::span<const std::uint8_t> frame,
                                                   std::uint32_t timestamp);

 private:
  std::uint32_t ssrc_;
  std::uint8_t payload_type_;
  std::size_t max_chunk_;
  std::uint16_t sequence_ = 0;
};

}  // namespace brelk::mediaroom
