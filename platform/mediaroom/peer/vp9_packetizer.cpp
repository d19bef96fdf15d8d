#include "platform/mediaroom/peer/vp9_packetizer.h"

#include <algorithm>

namespace brelk::mediaroom {
namespace {

// Payload descriptor bits of the first byte.
constexpr std::uint8_t kPictureId = 0x80;      // I
constexpr std::uint8_t kPredicted = 0x40;      // P
constexpr std::uint8_t kLayers = 0x20;         // L
constexpr std::uint8_t kFlexible = 0x10;       // F
constexpr std::uint8_t kStart = 0x08;          // B
constexpr std::uint8_t kEnd = 0x04;            // E
constexpr std::uint8_t kStructure = 0x02;      // V
constexpr std::uint8_t kLongPictureId = 0x80;  // M

// Where the frame's bytes begin after the descriptor, or nullopt for a descriptor cut short.
std::optional<std::size_t> descriptor_size(std::span<const std::uint8_t> p) {
  std::size_t at = 1;
  auto take = [&]() -> std::optional<std::uint8_t> {
    if (at >= p.size())
      return std::nullopt;
    return p[at++];
  };
  const std::uint8_t flags = p[0];
  if (flags & kPictureId) {
    auto id = take();
    if (!id || ((*id & kLongPictureId) && !take()))
      return std::nullopt;
  }
  if (flags & kLayers) {
    if (!take() || (!(flags & kFlexible) && !take()))  // layer indices, TL0PICIDX
      return std::nullopt;
  }
  if ((flags & kFlexible) && (flags & kPredicted)) {
    for (int i = 0; i < 3; ++i) {  // reference differences, N bit: another follows
      auto diff = take();
      if (!diff)
        return std::nullopt;
      if (!(*diff & 0x01))
        break;
    }
  }
  if (flags & kStructure) {
    auto ss = take();
    if (!ss)
      return std::nullopt;
    const std::size_t spatial_layers = (*ss >> 5) + 1u;
    if (*ss & 0x10)
      at += 4 * spatial_layers;  // width and height of each
    if (*ss & 0x08) {
      if (at >= p.size())
        return std::nullopt;
      const std::size_t groups = p[at++];
      for (std::size_t g = 0; g < groups; ++g) {
        auto group = take();
        if (!group)
          return std::nullopt;
        at += (*group >> 2) & 0x03;  // its reference differences
      }
    }
  }
  if (at > p.size())
    return std::nullopt;
  return at;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> Vp9Packetizer::packetize(const EncodedFrame& frame) {
  std::vector<std::vector<std::uint8_t>> out;
  const auto data = frame.data;
  const bool sized = frame.width > 0 && frame.height > 0;
  std::size_t at = 0;
  do {
    const bool first = at == 0;
    // Every frame is in the base layer (layer indices all 0), so its TL0PICIDX counts frames as the
    // picture id does; receivers of the non-flexible mode require both.
    std::vector<std::uint8_t> descriptor{
        static_cast<std::uint8_t>(kPictureId | (frame.key_frame ? 0 : kPredicted) | kLayers |
                                  (first ? kStart : 0)),
        static_cast<std::uint8_t>(kLongPictureId | picture_id_ >> 8),
        static_cast<std::uint8_t>(picture_id_),
        0x00,
        static_cast<std::uint8_t>(picture_id_),
    };
    if (first && frame.key_frame) {
      // Key frames carry the scalability structure: one spatial layer, its size when known, no group.
      descriptor[0] |= kStructure;
      descriptor.push_back(sized ? 0x10 : 0x00);
      if (sized) {
        for (int v : {frame.width, frame.height}) {
          descriptor.push_back(static_cast<std::uint8_t>(v >> 8));
          descriptor.push_back(static_cast<std::uint8_t>(v));
        }
      }
    }
    const std::size_t chunk = std::min(max_payload_ - descriptor.size(), data.size() - at);
    const bool last = at + chunk == data.size();
    if (last)
      descriptor[0] |= kEnd;
    auto p = writer_.start(frame.timestamp, last, descriptor.size() + chunk);
    p.insert(p.end(), descriptor.begin(), descriptor.end());
    p.insert(p.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
             data.begin() + static_cast<std::ptrdiff_t>(at + chunk));
    out.push_back(std::move(p));
    at += chunk;
  } while (at < data.size());
  picture_id_ = (picture_id_ + 1) & 0x7fff;
  return out;
}

bool Vp9PayloadReader::begins_frame(std::span<const std::uint8_t> payload) const {
  return !payload.empty() && (payload[0] & kStart);
}

bool Vp9PayloadReader::append(std::span<const std::uint8_t> payload, AssembledFrame& frame) const {
  if (payload.empty())
    return false;
  const auto size = descriptor_size(payload);
  if (!size)
    return false;
  const bool start = (payload[0] & kStart) != 0;
  if (start == frame.open)
    return false;  // a frame inside another, or the rest of one whose start is missing
  if (start && !(payload[0] & kPredicted))
    frame.key_frame = true;
  frame.data.insert(frame.data.end(), payload.begin() + static_cast<std::ptrdiff_t>(*size), payload.end());
  frame.open = (payload[0] & kEnd) == 0;
  return true;
}

}  // namespace brelk::mediaroom
