#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace brelk::mediaroom {

inline std::uint32_t read_be32(std::span<const std::uint8_t> p, std::size_t at) {
  return std::uint32_t{p[at]} << 24 | std::uint32_t{p[at + 1]} << 16 | std::uint32_t{p[at + 2]} << 8 |
         p[at + 3];
}

// Starts the packets of one RTP stream: its SSRC and payload type, sequence numbers one after another.
class RtpPacketWriter {
 public:
  RtpPacketWriter(std::uint32_t ssrc, std::uint8_t payload_type) : ssrc_(ssrc), payload_type_(payload_type) {}

  // A 12-byte header with the next sequence number; the caller appends the payload.
  std::vector<std::uint8_t> start(std::uint32_t timestamp, bool marker, std::size_t payload_bytes);

 private:
  std::uint32_t ssrc_;
  std::uint8_t payload_type_;
  std::uint16_t sequence_ = 0;
};

// What a depacketizer reads of a received RTP packet.
struct RtpPacketView {
  std::uint16_t sequence = 0;
  std::uint32_t timestamp = 0;
  std::uint32_t ssrc = 0;
  bool marker = false;
  std::span<const std::uint8_t> payload;
};

// Reads the header (CSRCs, extension and padding skipped); nullopt for what is not an RTP packet.
std::optional<RtpPacketView> read_rtp(std::span<const std::uint8_t> packet);

// The data of header extension element `id` of a packet (RFC 8285, one- or two-byte headers); nullopt when
// the packet carries none.
std::optional<std::span<const std::uint8_t>> rtp_header_extension(std::span<const std::uint8_t> packet,
                                                                  int id);

}  // namespace brelk::mediaroom
