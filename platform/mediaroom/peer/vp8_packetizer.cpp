/*
 * Cuts an encoded VP8 frame into RTP packets, each with a one-byte descriptor before its share of
 * the frame. The writer numbers packets on from frame to frame, so frames must come in sending
 * order.
 */
#include "platform/mediaroom/peer/vp8_packetizer.h"

#include <algorithm>

namespace brelk::mediaroom {

std::vector<std::vector<std::uint8_t>> Vp8Packetizer::packetize(const EncodedFrame& frame) {
  std::vector<std::vector<std::uint8_t>> out;
  const auto data = frame.data;
  std::size_t at = 0;
  // The body runs once even for an empty frame, giving a single packet with the marker set.
  do {
    const std::size_t chunk = std::min(max_chunk_, data.size() - at);
    const bool last = at + chunk == data.size();
    auto p = writer_.start(frame.timestamp, last, chunk + 1);
    p.push_back(at == 0 ? 0x10 : 0x00);  // S bit, partition 0
    p.insert(p.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
             data.begin() + static_cast<std::ptrdiff_t>(at + chunk));
    out.push_back(std::move(p));
    at += chunk;
  } while (at < data.size());
  return out;
}

}  // namespace brelk::mediaroom
