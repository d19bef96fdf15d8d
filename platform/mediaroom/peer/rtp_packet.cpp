/*
 * Writes the fixed RTP header for outgoing packets and parses received ones without copying. The
 * writer holds the stream's sequence number, so packets must be started in the order they are to
 * be sent. Both readers return spans into the caller's packet, which must outlive them, and check
 * each length before relying on it.
 */
#include "platform/mediaroom/peer/rtp_packet.h"

namespace brelk::mediaroom {
namespace {

constexpr std::size_t kHeaderBytes = 12;

}  // namespace

std::vector<std::uint8_t> RtpPacketWriter::start(std::uint32_t timestamp, bool marker,
                                                 std::size_t payload_bytes) {
  std::vector<std::uint8_t> p;
  p.reserve(kHeaderBytes + payload_bytes);
  p.push_back(0x80);
  // The marker shares this byte with the 7-bit payload type, and the mask keeps a larger type from
  // setting it. Type 96 with the marker gives 0xE0.
  p.push_back(static_cast<std::uint8_t>((marker ? 0x80 : 0) | (payload_type_ & 0x7f)));
  p.push_back(static_cast<std::uint8_t>(sequence_ >> 8));
  p.push_back(static_cast<std::uint8_t>(sequence_));
  for (auto v : {timestamp, ssrc_}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      p.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  // Wraps from 65535 to 0, as RTP sequence numbers do.
  ++sequence_;
  return p;
}

std::optional<RtpPacketView> read_rtp(std::span<const std::uint8_t> packet) {
  if (packet.size() < kHeaderBytes || (packet[0] >> 6) != 2)
    return std::nullopt;
  // The low four bits count the CSRCs, 4 bytes each: with two of them begin is 20.
  std::size_t begin = kHeaderBytes + 4 * std::size_t{packet[0] & 0x0fu};
  if (packet[0] & 0x10) {  // header extension: 4 bytes, then its length in words
    if (packet.size() < begin + 4)
      return std::nullopt;
    begin += 4 + 4 * (std::size_t{packet[begin + 2]} << 8 | packet[begin + 3]);
  }
  std::size_t end = packet.size();
  if (packet[0] & 0x20) {  // padding: its length is the last byte
    // The padding length counts its own byte, so 0 is invalid, and one beyond the packet would
    // make end wrap below zero.
    if (packet.back() == 0 || packet.back() > end)
      return std::nullopt;
    end -= packet.back();
  }
  // The extension's stated length is first checked here, together with padding that reaches into
  // the header. Equal bounds are fine and give an empty payload.
  if (begin > end)
    return std::nullopt;
  return RtpPacketView{.sequence = static_cast<std::uint16_t>(packet[2] << 8 | packet[3]),
                       .timestamp = read_be32(packet, 4),
                       .ssrc = read_be32(packet, 8),
                       .marker = (packet[1] & 0x80) != 0,
                       .payload = packet.subspan(begin, end - begin)};
}

std::optional<std::span<const std::uint8_t>> rtp_header_extension(std::span<const std::uint8_t> packet,
                                                                  int id) {
  if (packet.size() < 12 || (packet[0] >> 6) != 2 || (packet[0] & 0x10) == 0)
    return std::nullopt;
  std::size_t at = 12 + 4 * std::size_t{packet[0] & 0x0fu};
  if (packet.size() < at + 4)
    return std::nullopt;
  const unsigned profile = unsigned{packet[at]} << 8 | packet[at + 1];
  const std::size_t end = at + 4 + 4 * (std::size_t{packet[at + 2]} << 8 | packet[at + 3]);
  if (packet.size() < end)
    return std::nullopt;
  at += 4;
  // One-byte headers (RFC 8285 4.2) or two-byte ones (4.3); padding bytes are zero.
  const bool one_byte = profile == 0xBEDE;
  // The low four bits of a two-byte profile are left to the application, so 0x1000 to 0x100F all
  // pass.
  if (!one_byte && (profile & 0xFFF0) != 0x1000)
    return std::nullopt;
  while (at < end) {
    if (packet[at] == 0) {
      ++at;
      continue;
    }
    int element = 0;
    std::size_t length = 0;
    if (one_byte) {
      element = packet[at] >> 4;
      // One-byte headers store the length minus one: 0x42 is element 4 with 3 bytes of data.
      length = (packet[at] & 0x0fu) + 1u;
      // Id 15 is reserved in this form and ends the parsing.
      if (element == 15)
        return std::nullopt;
      ++at;
    } else {
      if (at + 2 > end)
        return std::nullopt;
      element = packet[at];
      length = packet[at + 1];
      at += 2;
    }
    if (at + length > end)
      return std::nullopt;
    if (element == id)
      return packet.subspan(at, length);
    at += length;
  }
  return std::nullopt;
}

}  // namespace brelk::mediaroom
