#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace brelk::mediaroom {

// Makes RTP packets from several sources, one after another (a forwarder switching simulcast layers),
// read as one stream: one SSRC and payload type, sequence numbers and timestamps that run on across a
// switch. The payload is left as it is (it may be encrypted).
class RtpRewriter {
 public:
  RtpRewriter(std::uint32_t ssrc, std::uint8_t payload_type, std::uint32_t clock_rate)
      : ssrc_(ssrc), payload_type_(payload_type), switch_step_(clock_rate / 30) {}

  // Rewrites the header in place; false (and untouched) for what is not an RTP packet.
  bool rewrite(std::span<std::uint8_t> packet);

 private:
  std::uint32_t ssrc_;
  std::uint8_t payload_type_;
  std::uint32_t switch_step_;  // the gap put between the last packet of one source and a new one
  std::optional<std::uint32_t> source_;
  std::uint16_t sequence_offset_ = 0;
  std::uint32_t timestamp_offset_ = 0;
  std::uint16_t last_sequence_ = 0;
  std::uint32_t last_timestamp_ = 0;
  bool started_ = false;
};

}  // namespace brelk::mediaroom
