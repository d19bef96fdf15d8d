#include "testing/mediaserver/key_frame_start.h"

#include "platform/mediaroom/codec/h264_nal.h"
#include "platform/mediaroom/peer/rtp_packet.h"

namespace brelk::mediaserver {
namespace {

using Payload = std::span<const std::uint8_t>;

constexpr int kH264Sps = 7;
constexpr int kStapA = 24;
constexpr int kFuA = 28;

// RFC 7741: the descriptor's optional fields, then on the first packet of partition 0 the payload
// header, whose lowest bit is clear on a key frame.
bool vp8_starts_key_frame(Payload p) {
  if (p.empty() || !(p[0] & 0x10) || (p[0] & 0x07) != 0)
    return false;
  std::size_t at = 1;
  if (p[0] & 0x80) {
    if (p.size() < 2)
      return false;
    const std::uint8_t fields = p[1];
    at = 2;
    if (fields & 0x80) {
      if (p.size() <= at)
        return false;
      at += (p[at] & 0x80) ? 2 : 1;  // a 15-bit picture id, or a 7-bit one
    }
    if (fields & 0x40)
      ++at;  // TL0PICIDX
    if (fields & 0x30)
      ++at;  // TID, Y and KEYIDX
  }
  return at < p.size() && (p[at] & 0x01) == 0;
}

// RFC 9628: the start of a frame not predicted from an earlier one, of the lowest spatial layer.
bool vp9_starts_key_frame(Payload p) {
  if (p.empty())
    return false;
  const bool predicted = p[0] & 0x40;
  const bool start = p[0] & 0x08;
  if (predicted || !start)
    return false;
  if (!(p[0] & 0x20))
    return true;  // no layer indices: one spatial layer
  std::size_t at = 1;
  if (p[0] & 0x80) {
    if (p.size() <= at)
      return false;
    at += (p[at] & 0x80) ? 2 : 1;
  }
  return at < p.size() && ((p[at] >> 1) & 0x07) == 0;
}

bool h264_key_unit(int type) {
  return type == mediaroom::kH264IdrSlice || type == kH264Sps;
}

// RFC 6184: a single unit, an aggregate (STAP-A) holding one, or the first fragment (FU-A) of one.
bool h264_starts_key_frame(Payload p) {
  if (p.empty())
    return false;
  const int type = mediaroom::h264_nal_type(p[0]);
  if (type == kStapA) {
    for (std::size_t at = 1; at + 2 < p.size();) {
      const std::size_t size = std::size_t{p[at]} << 8 | p[at + 1];
      at += 2;
      if (size == 0 || at >= p.size())
        return false;
      if (h264_key_unit(mediaroom::h264_nal_type(p[at])))
        return true;
      at += size;
    }
    return false;
  }
  if (type == kFuA)
    return p.size() >= 2 && (p[1] & 0x80) && h264_key_unit(mediaroom::h264_nal_type(p[1]));
  return h264_key_unit(type);
}

}  // namespace

std::optional<bool> starts_key_frame(std::string_view encoding, std::span<const std::uint8_t> packet) {
  bool (*reader)(Payload) = nullptr;
  if (encoding == "VP8")
    reader = vp8_starts_key_frame;
  else if (encoding == "VP9")
    reader = vp9_starts_key_frame;
  else if (encoding == "H264")
    reader = h264_starts_key_frame;
  if (!reader)
    return std::nullopt;
  const auto rtp = mediaroom::read_rtp(packet);
  if (!rtp)
    return std::nullopt;
  return reader(rtp->payload);
}

}  // namespace brelk::mediaserver
