/*
 * Rebuilds frames from packets by watching sequence numbers, timestamps and the marker bit, and
 * leaves the payload format to the codec's reader. A gap, a missing marker or an unreadable
 * payload clears synced_, and only a complete key frame sets it again. Until then delta frames are
 * still assembled, but discarded at their marker.
 */
#include "platform/mediaroom/peer/frame_depacketizer.h"

#include "platform/mediaroom/peer/h264_packetizer.h"
#include "platform/mediaroom/peer/rtp_packet.h"
#include "platform/mediaroom/peer/vp9_packetizer.h"

namespace brelk::mediaroom {
namespace {

constexpr std::uint32_t kKeyFrameRequestInterval = 90'000;  // one second of RTP time
// Far above any real picture: a peer cannot make us hold more.
constexpr std::size_t kMaxFrameBytes = 8u << 20;

}  // namespace

FrameDepacketizer::Output FrameDepacketizer::push(std::span<const std::uint8_t> packet) {
  Output out;
  const auto rtp = read_rtp(packet);
  if (!rtp)
    return out;
  // The signed 16-bit difference survives the wrap: 0 after 65535 is a step of 1, while 65535
  // after 0 is -1 and is ignored.
  if (last_sequence_ && static_cast<std::int16_t>(rtp->sequence - *last_sequence_) <= 0)
    return out;  // a repeat, or too late
  bool lost = last_sequence_ && rtp->sequence != static_cast<std::uint16_t>(*last_sequence_ + 1);
  last_sequence_ = rtp->sequence;
  bool dropped = false;
  if (assembling_ && (lost || rtp->timestamp != frame_timestamp_)) {
    // The frame never got its last packet.
    assembling_ = false;
    lost = dropped = true;
  }
  if (lost) {
    synced_ = false;
    // The missing packets may have belonged to this very frame. Unless the payload surely starts
    // one, the rest of its timestamp is skipped.
    if (!reader_->begins_frame(rtp->payload)) {
      broken_timestamp_ = rtp->timestamp;
      dropped = true;
    }
  }
  if (!assembling_ && broken_timestamp_ != rtp->timestamp) {
    broken_timestamp_.reset();
    assembling_ = true;
    frame_timestamp_ = rtp->timestamp;
    frame_ = {};
  }
  if (assembling_) {
    if (!reader_->append(rtp->payload, frame_) || frame_.data.size() > kMaxFrameBytes) {
      assembling_ = false;
      synced_ = false;
      broken_timestamp_ = rtp->timestamp;
      dropped = true;
    } else if (rtp->marker) {
      assembling_ = false;
      if (frame_.key_frame && !frame_.open) {
        synced_ = true;
        last_request_.reset();
      }
      if (synced_ && !frame_.open) {
        out.frame = ReceivedFrame{std::move(frame_.data), frame_timestamp_, frame_.key_frame};
      } else {
        synced_ = false;
        dropped = true;
      }
    }
  }
  // The order matters: the check also records the time of the request, so it may run only when
  // something was dropped.
  out.request_key_frame = dropped && key_frame_request_due(rtp->timestamp);
  return out;
}

bool FrameDepacketizer::key_frame_request_due(std::uint32_t timestamp) {
  // Unsigned subtraction keeps the interval right when the timestamp wraps.
  if (last_request_ && timestamp - *last_request_ < kKeyFrameRequestInterval)
    return false;
  last_request_ = timestamp;
  return true;
}

std::optional<FrameDepacketizer> make_frame_depacketizer(std::string_view encoding) {
  if (encoding == "H264")
    return FrameDepacketizer(std::make_unique<H264PayloadReader>());
  if (encoding == "VP9")
    return FrameDepacketizer(std::make_unique<Vp9PayloadReader>());
  return std::nullopt;
}

}  // namespace brelk::mediaroom
