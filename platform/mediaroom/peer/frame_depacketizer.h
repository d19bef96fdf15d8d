#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace brelk::mediaroom {

// A frame being put together from the payloads of its packets.
struct AssembledFrame {
  std::vector<std::uint8_t> data;
  bool key_frame = false;
  bool open = false;  // inside a unit whose last fragment has not come yet
};

// One codec's RTP payload format, as the depacketizer reads it.
class PayloadReader {
 public:
  virtual ~PayloadReader() = default;
  // Whether the payload surely is the first of its frame.
  virtual bool begins_frame(std::span<const std::uint8_t> payload) const = 0;
  // Adds what the payload carries to `frame`; false when it is malformed or cannot follow what came
  // before (a fragment whose start is missing).
  virtual bool append(std::span<const std::uint8_t> payload, AssembledFrame& frame) const = 0;
};

struct ReceivedFrame {
  std::vector<std::uint8_t> data;
  std::uint32_t timestamp = 0;
  bool key_frame = false;
};

// Puts frames together from RTP packets in sequence order (as the jitter buffer hands them on),
// without reading what frame encryption hides. A frame missing a packet is dropped, and so is
// everything after it up to the next key frame, since it could not be decoded; meanwhile it asks for a
// key frame, at most once a second.
class FrameDepacketizer {
 public:
  explicit FrameDepacketizer(std::unique_ptr<PayloadReader> reader) : reader_(std::move(reader)) {}

  struct Output {
    std::optional<ReceivedFrame> frame;
    bool request_key_frame = false;
  };
  Output push(std::span<const std::uint8_t> packet);

 private:
  bool key_frame_request_due(std::uint32_t timestamp);

  std::unique_ptr<PayloadReader> reader_;
  std::optional<std::uint16_t> last_sequence_;
  bool assembling_ = false;
  std::uint32_t frame_timestamp_ = 0;
  AssembledFrame frame_;
  std::optional<std::uint32_t> broken_timestamp_;  // the frame whose packets are being dropped
  bool synced_ = false;                            // a key frame came since the last loss
  std::optional<std::uint32_t> last_request_;
};

// Our own depacketizer of an RTP encoding ("H264", "VP9"); nullopt where there is none.
std::optional<FrameDepacketizer> make_frame_depacketizer(std::string_view encoding);

}  // namespace brelk::mediaroom
