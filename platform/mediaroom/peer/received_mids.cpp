/*
 * Remembers, for each SSRC, the first non-empty mid its packets carry, and answers lookups from
 * that map. One mutex guards both the map and the extension id, so the calls may come from
 * different threads.
 */
#include "platform/mediaroom/peer/received_mids.h"

#include "platform/mediaroom/peer/rtp_packet.h"

namespace brelk::mediaroom {

void ReceivedMids::set_extension_id(int id) {
  std::lock_guard lock(m_);
  extension_id_ = id;
}

void ReceivedMids::observe(std::span<const std::uint8_t> packet) {
  // The fixed RTP header takes 12 bytes, and the SSRC read next fills its last four.
  if (packet.size() < 12)
    return;
  const std::uint32_t ssrc = read_be32(packet, 8);
  std::lock_guard lock(m_);
  if (extension_id_ == 0 || mids_.contains(ssrc))
    return;
  // Senders stop naming the section once the receiver's reports show it knows the stream.
  const auto mid = rtp_header_extension(packet, extension_id_);
  // An empty mid is not stored, so a later packet can still name the stream.
  if (mid && !mid->empty())
    mids_.emplace(ssrc, std::string(reinterpret_cast<const char*>(mid->data()), mid->size()));
}

std::optional<std::string> ReceivedMids::mid_of(std::uint32_t ssrc) const {
  std::lock_guard lock(m_);
  if (const auto it = mids_.find(ssrc); it != mids_.end())
    return it->second;
  return std::nullopt;
}

}  // namespace brelk::mediaroom
