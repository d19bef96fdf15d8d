#include "platform/mediaroom/peer/rtp_rewriter.h"

#include "platform/mediaroom/peer/rtp_packet.h"

namespace brelk::mediaroom {
namespace {

constexpr std::size_t kHeaderBytes = 12;

void write32(std::span<std::uint8_t> p, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i)
    p[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

bool RtpRewriter::rewrite(std::span<std::uint8_t> packet) {
  if (packet.size() < kHeaderBytes || (packet[0] >> 6) != 2) {
    return false;
  }
  const auto sequence = static_cast<std::uint16_t>(packet[2] << 8 | packet[3]);
  const std::uint32_t timestamp = read_be32(packet, 4);
  const std::uint32_t source = read_be32(packet, 8);
  if (source_ != source) {
    // A later source continues where the last one stopped (unsigned arithmetic wraps as RTP does).
    if (source_) {
      sequence_offset_ = static_cast<std::uint16_t>(last_sequence_ + 1 - sequence);
      timestamp_offset_ = last_timestamp_ + switch_step_ - timestamp;
    }
    source_ = source;
  }
  const auto out_sequence = static_cast<std::uint16_t>(sequence + sequence_offset_);
  const std::uint32_t out_timestamp = timestamp + timestamp_offset_;
  // Only packets after the last one move the marks; a late one keeps its place.
  if (static_cast<std::int16_t>(out_sequence - last_sequence_) > 0 || !started_) {
    last_sequence_ = out_sequence;
    last_timestamp_ = out_timestamp;
    started_ = true;
  }
  packet[1] = static_cast<std::uint8_t>((packet[1] & 0x80) | (payload_type_ & 0x7f));
  packet[2] = static_cast<std::uint8_t>(out_sequence >> 8);
  packet[3] = static_cast<std::uint8_t>(out_sequence);
  write32(packet, 4, out_timestamp);
  write32(packet, 8, ssrc_);
  return true;
}

}  // namespace brelk::mediaroom
