#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/mediaroom/video_frame.h"

namespace brelk::mediaroom {

// One encoded video frame as the encoder gave it (and frame encryption left it).
struct EncodedFrame {
  std::span<const std::uint8_t> data;
  std::uint32_t timestamp = 0;  // RTP, 90 kHz
  bool key_frame = false;
  int width = 0;  // 0 when not known
  int height = 0;
};

// Cuts encoded frames into RTP packets without reading what frame encryption hides, each packet at
// most `max_payload` bytes of payload, the marker on a frame's last.
class FramePacketizer {
 public:
  virtual ~FramePacketizer() = default;
  virtual std::vector<std::vector<std::uint8_t>> packetize(const EncodedFrame& frame) = 0;
};

inline constexpr std::size_t kDefaultMaxPayload = 1100;

// Our own packetizer of a video codec; nullptr where there is none.
std::unique_ptr<FramePacketizer> make_frame_packetizer(VideoCodec codec, std::uint32_t ssrc,
                                                       std::uint8_t payload_type,
                                                       std::size_t max_payload = kDefaultMaxPayload);

}  // namespace brelk::mediaroom
