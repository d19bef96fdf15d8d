/*
 * Encrypts and decrypts single media frames with AES-128-GCM, leaving a codec-dependent prefix
 * readable. frame_layout() picks that prefix, encrypt_frame() seals the rest and appends tag, IV
 * and trailer, and a receiver reads frame_key_index() to find the key before calling
 * decrypt_frame(). Both ends must arrive at the same layout, since the prefix is authenticated and
 * marks where the ciphertext starts. For H.264 escaping is the last step of sealing and the first
 * of opening.
 */
#include "platform/mediaroom/e2ee/frame_cryptor.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/mediaroom/codec/h264_nal.h"

namespace brelk::mediaroom {
namespace {

// Together with the tag and trailer this adds 30 bytes to a frame, before any escaping.
constexpr std::size_t kIvBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kTrailerBytes = 2;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

FrameLayout h264_layout(std::span<const std::uint8_t> frame) {
  for (auto unit : h264_nal_units(frame)) {
    const int type = h264_nal_type(unit.front());
    if (type == kH264Slice || type == kH264IdrSlice) {
      const auto offset = static_cast<std::size_t>(unit.data() - frame.data());
      // Counts from the start of the frame, so everything before the slice is included: in 00 00
      // 01 41 9a the slice begins at 3 and 5 bytes stay clear. For a slice of one byte this passes
      // the frame's end, and the users of the layout clamp it.
      return {.clear_bytes = offset + 2, .escaped = true};
    }
  }
  // No picture in it: nothing stays readable.
  return {.clear_bytes = 0, .escaped = true};
}

// Opens a frame whose bytes after the clear ones are as encryption left them (not escaped).
std::expected<std::vector<std::uint8_t>, DecryptFailure> open_frame(std::span<const std::uint8_t> frame,
                                                                    const FrameKey& key,
                                                                    std::size_t clear_bytes) {
  // Ensures that the subtraction below cannot wrap. Exactly 30 bytes is allowed and means an empty
  // plaintext.
  if (frame.size() < kTagBytes + kIvBytes + kTrailerBytes || frame[frame.size() - 2] != kIvBytes) {
    return std::unexpected(DecryptFailure::malformed);
  }
  const std::size_t plain_size = frame.size() - kTrailerBytes - kIvBytes - kTagBytes;
  // The layout may promise more than the frame holds, such as 10 bytes for a VP8 key frame of 3.
  const std::size_t clear = std::min(clear_bytes, plain_size);
  const std::uint8_t* iv = frame.data() + plain_size + kTagBytes;
  std::vector<std::uint8_t> out(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(clear));
  out.resize(plain_size);
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
  // The IV length has to be set after the cipher is chosen and before the IV is given, hence the
  // two init calls.
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr);
  EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.aes.data(), iv);
  // A null output makes these bytes additional authenticated data: changing one of them makes the
  // final check fail.
  EVP_DecryptUpdate(ctx.get(), nullptr, &len, frame.data(), static_cast<int>(clear));
  EVP_DecryptUpdate(ctx.get(), out.data() + clear, &len, frame.data() + clear,
                    static_cast<int>(plain_size - clear));
  // The expected tag must be in place before the final call, which compares it. The cast is there
  // because the control call takes a non-const pointer, though it only reads the tag.
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes,
                      const_cast<std::uint8_t*>(frame.data() + plain_size));
  if (EVP_DecryptFinal_ex(ctx.get(), out.data() + clear + len, &len) != 1) {
    // The decrypted bytes in `out` are dropped here, as they mean nothing until the tag has
    // matched.
    return std::unexpected(DecryptFailure::decryption_failed);
  }
  return out;
}

}  // namespace

FrameLayout frame_layout(std::string_view encoding, std::span<const std::uint8_t> frame) {
  if (encoding == "VP8") {
    // A cleared lowest bit in the first byte marks a VP8 key frame. An empty frame is treated as
    // one of the others.
    const bool key_frame = !frame.empty() && (frame[0] & 0x01) == 0;
    return {.clear_bytes = key_frame ? 10u : 3u};
  }
  if (encoding == "H264")
    return h264_layout(frame);
  if (encoding == "VP9")
    return {.clear_bytes = 0};
  // Opus and every encoding not named above get the defaults: one clear byte, no escaping.
  return {};
}

// The caller must never use an IV twice with the same key, as GCM depends on that. A 9-byte frame
// with 1 clear byte becomes 39: the clear byte, 8 of ciphertext, the tag at 9, the IV at 25, then
// the IV length at 37 and the key index at 38.
std::vector<std::uint8_t> encrypt_frame(std::span<const std::uint8_t> frame, const FrameKey& key,
                                        int key_index, std::span<const std::uint8_t, 12> iv,
                                        FrameLayout layout) {
  const std::size_t clear = std::min(layout.clear_bytes, frame.size());
  std::vector<std::uint8_t> out(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(clear));
  out.resize(frame.size() + kTagBytes + kIvBytes + kTrailerBytes);
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr);
  EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.aes.data(), iv.data());
  EVP_EncryptUpdate(ctx.get(), nullptr, &len, frame.data(), static_cast<int>(clear));
  EVP_EncryptUpdate(ctx.get(), out.data() + clear, &len, frame.data() + clear,
                    static_cast<int>(frame.size() - clear));
  EVP_EncryptFinal_ex(ctx.get(), out.data() + clear + len, &len);
  std::uint8_t* tag = out.data() + frame.size();
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag);
  std::copy(iv.begin(), iv.end(), tag + kTagBytes);
  out[out.size() - 2] = static_cast<std::uint8_t>(kIvBytes);
  // Only the low byte travels. The index is not checked against `key`, so the caller has to pass
  // the pair that belongs together.
  out[out.size() - 1] = static_cast<std::uint8_t>(key_index);
  if (layout.escaped) {
    // Done once everything is in place, because escaping shifts the offsets used above. The clear
    // prefix is left as it was, so its start codes still work.
    auto tail = h264_escape(std::span<const std::uint8_t>(out).subspan(clear));
    out.resize(clear);
    out.insert(out.end(), tail.begin(), tail.end());
  }
  return out;
}

std::optional<int> frame_key_index(std::span<const std::uint8_t> frame) {
  // Escaping never touches the trailer: its IV-length byte is above 3.
  if (frame.size() < kTagBytes + kIvBytes + kTrailerBytes)
    return std::nullopt;
  return frame.back();
}

std::expected<std::vector<std::uint8_t>, DecryptFailure> decrypt_frame(std::span<const std::uint8_t> frame,
                                                                       const FrameKey& key,
                                                                       FrameLayout layout) {
  if (!layout.escaped)
    return open_frame(frame, key, layout.clear_bytes);
  const std::size_t clear = std::min(layout.clear_bytes, frame.size());
  std::vector<std::uint8_t> unescaped(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(clear));
  // Has to come before open_frame(), which finds the tag and IV by counting back from the end, and
  // inserted bytes would shift them.
  const auto tail = h264_unescape(frame.subspan(clear));
  unescaped.insert(unescaped.end(), tail.begin(), tail.end());
  return open_frame(unescaped, key, clear);
}

}  // namespace brelk::mediaroom
