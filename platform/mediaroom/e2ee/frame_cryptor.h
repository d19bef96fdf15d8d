#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "platform/mediaroom/e2ee/key_provider.h"

namespace brelk::mediaroom {

// How an encoded frame travels encrypted: the first `clear_bytes` stay readable (the Opus TOC byte
// for audio) and are authenticated, the rest is AES-GCM ciphertext with its 16-byte tag, then the
// 12-byte IV and a trailer of two bytes: the IV length and the key index. With `escaped`, everything
// after the clear bytes is sent with H.264 emulation prevention, so that the ciphertext holds no start
// code and the frame still splits into the NAL units it began with.
struct FrameLayout {
  std::size_t clear_bytes = 1;
  bool escaped = false;
};

// What stays readable of a frame of this RTP encoding, as the media-room protocol's peers expect: the
// Opus TOC byte; VP8's payload header (10 bytes of a key frame, 3 of others); of H.264 every NAL unit
// before the first slice and that slice's NAL header and next byte (escaped); nothing of VP9, whose
// RTP payload descriptor says all a receiver needs.
FrameLayout frame_layout(std::string_view encoding, std::span<const std::uint8_t> frame);

enum class DecryptFailure { missing_key, decryption_failed, malformed };

std::vector<std::uint8_t> encrypt_frame(std::span<const std::uint8_t> frame, const FrameKey& key,
                                        int key_index, std::span<const std::uint8_t, 12> iv,
                                        FrameLayout layout = {});

// The key index a frame says it was encrypted with, or nullopt for a frame too short to be encrypted.
std::optional<int> frame_key_index(std::span<const std::uint8_t> frame);

std::expected<std::vector<std::uint8_t>, DecryptFailure> decrypt_frame(std::span<const std::uint8_t> frame,
                                                                       const FrameKey& key,
                                                                       FrameLayout layout = {});

}  // namespace brelk::mediaroom
