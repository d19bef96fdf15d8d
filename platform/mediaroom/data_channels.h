#pragma once

#include <cstddef>
#include <string_view>

namespace brelk::mediaroom {

// The two data channels of the media-room protocol; how a packet travels is the channel it came on.
inline constexpr std::string_view kReliableChannel = "_reliable";
inline constexpr std::string_view kLossyChannel = "_lossy";

// The most one data packet may be, headers and routing included: what the protocol's servers relay.
inline constexpr std::size_t kMaxDataPacketBytes = 16 * 1024;

inline bool is_lossy_channel(std::string_view label) {
  return label == kLossyChannel;
}

}  // namespace brelk::mediaroom
