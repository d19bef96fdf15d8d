#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace brelk::mediaserver {

// Whether an RTP packet of `encoding` is the first of a key frame, read only from what a forwarder may
// read and frame encryption leaves clear: VP8's and VP9's payload descriptors and VP8's payload header,
// H.264's NAL unit headers. nullopt for an encoding whose key frames cannot be told (audio among them)
// and for what is not an RTP packet.
std::optional<bool> starts_key_frame(std::string_view encoding, std::span<const std::uint8_t> packet);

}  // namespace brelk::mediaserver
