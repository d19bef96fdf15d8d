#include "platform/mediaroom/e2ee/frame_cryptor.h"

#include <openssl/evp.h>

#include <memory>

namespace brelk::mediaroom {
namespace {

constexpr std::size_t kIvBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kTrailerBytes = 2;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

FrameLayout frame_layout(std::string_view encoding, std::span<const std::uint8_t> frame) {
  if (encoding == "VP8") {
    const bool key_frame = !frame.empty() && (frame[0] & 0x01) == 0;
    return {.clear_bytes = key_frame ? 10u : 3u};
  }
  return {};
}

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
  out[out.size() - 1] = static_cast<std::uint8_t>(key_index);
  return out;
}

std::optional<int> frame_key_index(std::span<const std::uint8_t> frame) {
  if (frame.size() < kTagBytes + kIvBytes + kTrailerBytes)
    return std::nullopt;
  return frame.back();
}

std::expected<std::vector<std::uint8_t>, DecryptFailure> decrypt_frame(std::span<const std::uint8_t> frame,
                                                                       const FrameKey& key,
                                                                       FrameLayout layout) {
  if (frame.size() < kTagBytes + kIvBytes + kTrailerBytes || frame[frame.size() - 2] != kIvBytes) {
    return std::unexpected(DecryptFailure::malformed);
  }
  const std::size_t body = frame.size() - kTrailerBytes - kIvBytes;  // clear + ciphertext + tag
  if (body < kTagBytes)
    return std::unexpected(DecryptFailure::malformed);
  const std::size_t plain_size = body - kTagBytes;
  const std::size_t clear = std::min(layout.clear_bytes, plain_size);
  const std::uint8_t* iv = frame.data() + body;
  std::vector<std::uint8_t> out(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(clear));
  out.resize(plain_size);
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr);
  EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.aes.data(), iv);
  EVP_DecryptUpdate(ctx.get(), nullptr, &len, frame.data(), static_cast<int>(clear));
  EVP_DecryptUpdate(ctx.get(), out.data() + clear, &len, frame.data() + clear,
                    static_cast<int>(plain_size - clear));
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes,
                      const_cast<std::uint8_t*>(frame.data() + plain_size));
  if (EVP_DecryptFinal_ex(ctx.get(), out.data() + clear + len, &len) != 1) {
    return std::unexpected(DecryptFailure::decryption_failed);
  }
  return out;
}

}  // namespace brelk::mediaroom
