/*
 * Splits an encoded H.264 frame into RTP packets for sending and rebuilds the frame from received
 * payloads. packetize sends each NAL unit whole or as a run of FU-A fragments; append takes
 * payloads one at a time, in sending order, and writes the units behind start codes. What append
 * must remember between calls lives in the frame: its open flag is set from a start fragment until
 * the end fragment.
 */
#include "platform/mediaroom/peer/h264_packetizer.h"

#include <algorithm>
#include <array>

#include "platform/mediaroom/codec/h264_nal.h"

namespace brelk::mediaroom {
namespace {

constexpr int kStapA = 24;
constexpr int kFuA = 28;
constexpr std::uint8_t kFuStart = 0x80;
constexpr std::uint8_t kFuEnd = 0x40;

// The unit must not be empty, since its first byte is read for the type. For a fragmented unit the
// rebuilt header alone is enough to spot an IDR slice.
void add_unit(std::span<const std::uint8_t> unit, AssembledFrame& frame) {
  frame.data.insert(frame.data.end(), kH264LongStartCode.begin(), kH264LongStartCode.end());
  frame.data.insert(frame.data.end(), unit.begin(), unit.end());
  if (h264_nal_type(unit.front()) == kH264IdrSlice)
    frame.key_frame = true;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> H264Packetizer::packetize(const EncodedFrame& frame) {
  std::vector<std::vector<std::uint8_t>> out;
  const auto units = h264_nal_units(frame.data);
  for (std::size_t u = 0; u < units.size(); ++u) {
    const auto unit = units[u];
    const bool last_unit = u + 1 == units.size();
    if (unit.size() <= max_payload_) {
      auto p = writer_.start(frame.timestamp, last_unit, unit.size());
      p.insert(p.end(), unit.begin(), unit.end());
      out.push_back(std::move(p));
      continue;
    }
    // Keeps the unit's top three bits and puts 28 in place of its type: 0x65 becomes 0x7c, and
    // type 5 travels in the FU header.
    const auto indicator = static_cast<std::uint8_t>((unit[0] & 0xe0) | kFuA);
    const auto type = static_cast<std::uint8_t>(h264_nal_type(unit[0]));
    const auto body = unit.subspan(1);
    // The indicator and FU header take two bytes of each payload, so max_payload_ must be above 2
    // for the loop to advance. With 100, a 101-byte unit has a 100-byte body, sent as 98 and 2.
    const std::size_t chunk_max = max_payload_ - 2;
    for (std::size_t at = 0; at < body.size();) {
      const std::size_t chunk = std::min(chunk_max, body.size() - at);
      const bool first = at == 0;
      const bool last = at + chunk == body.size();
      auto p = writer_.start(frame.timestamp, last_unit && last, chunk + 2);
      p.push_back(indicator);
      p.push_back(static_cast<std::uint8_t>((first ? kFuStart : 0) | (last ? kFuEnd : 0) | type));
      p.insert(p.end(), body.begin() + static_cast<std::ptrdiff_t>(at),
               body.begin() + static_cast<std::ptrdiff_t>(at + chunk));
      out.push_back(std::move(p));
      at += chunk;
    }
  }
  return out;
}

// A refusal does not undo units already added from the same STAP-A payload.
bool H264PayloadReader::append(std::span<const std::uint8_t> payload, AssembledFrame& frame) const {
  if (payload.empty())
    return false;
  const int type = h264_nal_type(payload[0]);
  if (type >= 1 && type <= 23) {
    if (frame.open)
      return false;
    add_unit(payload, frame);
    return true;
  }
  if (type == kStapA) {
    if (frame.open)
      return false;
    for (std::size_t at = 1; at < payload.size();) {
      if (payload.size() - at < 2)
        return false;
      const std::size_t size = std::size_t{payload[at]} << 8 | payload[at + 1];
      at += 2;
      if (size == 0 || payload.size() - at < size)
        return false;
      add_unit(payload.subspan(at, size), frame);
      at += size;
    }
    return true;
  }
  if (type == kFuA) {
    if (payload.size() < 2)
      return false;
    const std::uint8_t header = payload[1];
    const bool start = (header & kFuStart) != 0;
    if (start == frame.open)
      return false;  // a new unit inside another, or the rest of one whose start is missing
    if (start) {
      // Undoes the split of the header: 0x7c and 0x85 give 0x65 again.
      const std::array<std::uint8_t, 1> nal_header{
          static_cast<std::uint8_t>((payload[0] & 0xe0) | h264_nal_type(header))};
      add_unit(nal_header, frame);
    }
    frame.data.insert(frame.data.end(), payload.begin() + 2, payload.end());
    frame.open = (header & kFuEnd) == 0;
    return true;
  }
  return false;  // STAP-B, MTAP and FU-B belong to other packetization modes
}

}  // namespace brelk::mediaroom
