/*
 * Thin wrappers over OpenSSL for hashing, key derivation, AES-CTR, random bytes and comparison.
 * They keep no state between calls: each call that needs an OpenSSL context creates its own and
 * frees it on return. Derivation, encryption and random generation return an error instead of
 * partial output when OpenSSL reports failure.
 */
#include "platform/matrix/crypto/primitives.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>

namespace brelk::matrix::crypto {
namespace {

// Deleters for unique_ptr, so that a context is freed on the early error returns too.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

}  // namespace

Key32 sha256(std::span<const std::uint8_t> data) {
  Key32 out{};
  SHA256(data.data(), data.size(), out.data());
  return out;
}

Key32 hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  Key32 out{};
  // HMAC reports the digest size here; for SHA-256 it is 32, which is what Key32 holds.
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &length);
  return out;
}

Result<Bytes> hkdf_sha256(std::span<const std::uint8_t> secret, std::span<const std::uint8_t> salt,
                          std::string_view info, std::size_t length) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  Bytes out(length);
  // In and out value: it passes in the buffer size and comes back as the number of bytes derived.
  std::size_t out_length = length;
  // The order matters: the context must exist and be initialised before the parameters are set,
  // and || stops at the first failure. Unsupported operations return negative values, hence <= 0.
  // HKDF-SHA256 yields at most 255 * 32 = 8160 bytes, so a longer request fails.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), salt.data(), static_cast<int>(salt.size())) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), secret.data(), static_cast<int>(secret.size())) <= 0 ||
      EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char*>(info.data()),
                                  static_cast<int>(info.size())) <= 0 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &out_length) <= 0 || out_length != length) {
    return fail("hkdf failed");
  }
  return out;
}

// CTR mode XORs the data with a key stream, so this one function both encrypts and decrypts. The
// same key and iv must not be used for two different messages, because that repeats the stream.
Result<Bytes> aes256_ctr(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 16> iv,
                         std::span<const std::uint8_t> data) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  // One spare block for the cipher interface. CTR adds no padding, so 10 input bytes give a
  // 26-byte buffer, written = 10, final_written = 0, and a result cut back to 10.
  Bytes out(data.size() + 16);
  int written = 0;
  int final_written = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, key.data(), iv.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &final_written) != 1) {
    return fail("aes-ctr failed");
  }
  out.resize(static_cast<std::size_t>(written + final_written));
  return out;
}

// The same passphrase, salt, iteration count and length must be given again to get the same key;
// the time taken grows with iterations.
Result<Bytes> pbkdf2_sha512(std::string_view passphrase, std::string_view salt, unsigned iterations,
                            std::size_t length) {
  Bytes out(length);
  if (PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        static_cast<int>(iterations), EVP_sha512(), static_cast<int>(length),
                        out.data()) != 1) {
    return fail("pbkdf2 failed");
  }
  return out;
}

Result<Bytes> random_bytes(std::size_t count) {
  Bytes out(count);
  // A count of zero skips the generator and returns an empty buffer, which libolm calls that need
  // no randomness rely on.
  if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
    return fail("no secure random source");
  }
  return out;
}

bool equal_in_constant_time(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // The size check keeps CRYPTO_memcmp from reading past the shorter span. Different lengths
  // return at once; only the contents are compared in constant time.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace brelk::matrix::crypto
