/*
 * Picks the packetizer class for a codec and hands on the SSRC, payload type and payload limit
 * unchanged, so callers work only through the FramePacketizer interface.
 */
#include "platform/mediaroom/peer/frame_packetizer.h"

#include <random>

#include "platform/mediaroom/peer/h264_packetizer.h"
#include "platform/mediaroom/peer/vp8_packetizer.h"
#include "platform/mediaroom/peer/vp9_packetizer.h"

namespace brelk::mediaroom {

std::unique_ptr<FramePacketizer> make_frame_packetizer(VideoCodec codec, std::uint32_t ssrc,
                                                       std::uint8_t payload_type, std::size_t max_payload) {
  switch (codec) {
    case VideoCodec::vp8:
      return std::make_unique<Vp8Packetizer>(ssrc, payload_type, max_payload);
    case VideoCodec::h264:
      return std::make_unique<H264Packetizer>(ssrc, payload_type, max_payload);
    case VideoCodec::vp9: {
      // Picture ids start anywhere, as sequence numbers do.
      std::random_device random;
      // The cast keeps the low 16 bits of the random number as the first picture id.
      return std::make_unique<Vp9Packetizer>(ssrc, payload_type, static_cast<std::uint16_t>(random()),
                                             max_payload);
    }
    // Named rather than left to a default, so a compiler can warn when a new codec is not handled.
    case VideoCodec::av1:
      return nullptr;
  }
  return nullptr;
}

}  // namespace brelk::mediaroom
