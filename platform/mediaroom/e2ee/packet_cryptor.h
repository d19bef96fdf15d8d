#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/mediaroom/e2ee/frame_cryptor.h"

namespace brelk::mediaroom {

// A data packet's value sealed with a frame key: AES-GCM ciphertext followed by its 16-byte tag, the IV
// carried beside it (nothing stays readable, nothing else is authenticated).
struct SealedPacket {
  std::vector<std::uint8_t> value;
  std::array<std::uint8_t, 12> iv{};
};

SealedPacket seal_packet(std::span<const std::uint8_t> plain, const FrameKey& key,
                         std::span<const std::uint8_t, 12> iv);

std::expected<std::vector<std::uint8_t>, DecryptFailure> open_packet(std::span<const std::uint8_t> value,
                                                                     std::span<const std::uint8_t> iv,
                                                                     const FrameKey& key);

}  // namespace brelk::mediaroom
