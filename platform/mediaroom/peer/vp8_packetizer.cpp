#include "platform/mediaroom/peer/vp8_packetizer.h"

#include <algorithm>

namespace brelk::mediaroom {

std::vector<std::vector<std::uint8_t>> Vp8Packetizer::packetize(std::span<const std::uint8_t> frame,
                                                                std::uint32_t timestamp) {
  std::vector<std::vector<std::uint8_t>> out;
  std::size_t at = 0;
  do {
    const std::size_t chunk = std::min(max_chunk_, frame.size() - at);
    const bool first = at == 0;
    const bool last = at + chunk == frame.size();
    std::vector<std::uint8_t> p{
        0x80,
        static_cast<std::uint8_t>((last ? 0x80 : 0) | (payload_type_ & 0x7f)),
        static_cast<std::uint8_t>(sequence_ >> 8),
        static_cast<std::uint8_t>(sequence_),
    };
    for (auto v : {timestamp, ssrc_}) {
      for (int shift = 24; shift >= 0; shift -= 8)
        p.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    p.push_back(first ? 0x10 : 0x00);  // S bit, partition 0
    p.insert(p.end(), frame.begin() + static_cast<std::ptrdiff_t>(at),
             frame.begin() + static_cast<std::ptrdiff_t>(at + chunk));
    out.push_back(std::move(p));
    ++sequence_;
    at += chunk;
  } while (at < frame.size());
  return out;
}

}  // namespace brelk::mediaroom
