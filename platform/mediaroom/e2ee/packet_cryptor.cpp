/*
 * Reuses the frame cryptor for data packets: sealing encrypts a frame, cuts off its trailer and
 * returns the IV separately, and opening rebuilds that trailer so that decrypt_frame can parse it.
 * Both directions depend on the same trailer layout and on no bytes staying clear.
 */
#include "platform/mediaroom/e2ee/packet_cryptor.h"

#include <algorithm>

namespace brelk::mediaroom {
namespace {

// A sealed frame ends with the IV, its length and the key index; a packet carries the IV apart.
constexpr std::size_t kFrameTrailer = 12 + 2;
constexpr FrameLayout kAllSecret{.clear_bytes = 0};

}  // namespace

SealedPacket seal_packet(std::span<const std::uint8_t> plain, const FrameKey& key,
                         std::span<const std::uint8_t, 12> iv) {
  auto frame = encrypt_frame(plain, key, 0, iv, kAllSecret);
  // For a 5-byte value the frame is 5 + 16 + 14 = 35 bytes; 21 remain, ciphertext and tag.
  frame.resize(frame.size() - kFrameTrailer);
  SealedPacket sealed{.value = std::move(frame)};
  std::ranges::copy(iv, sealed.iv.begin());
  return sealed;
}

std::expected<std::vector<std::uint8_t>, DecryptFailure> open_packet(std::span<const std::uint8_t> value,
                                                                     std::span<const std::uint8_t> iv,
                                                                     const FrameKey& key) {
  if (iv.size() != 12)
    return std::unexpected(DecryptFailure::malformed);
  std::vector<std::uint8_t> frame(value.begin(), value.end());
  frame.insert(frame.end(), iv.begin(), iv.end());
  // The trailer's order matters: IV, its length, then key index 0, as in seal_packet.
  frame.push_back(12);
  frame.push_back(0);
  return decrypt_frame(frame, key, kAllSecret);
}

}  // namespace brelk::mediaroom
