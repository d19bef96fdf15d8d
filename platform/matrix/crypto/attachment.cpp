/*
 * Encrypts and decrypts media attachments with AES-256-CTR and converts their key material to and
 * from the JSON `file` object of a Matrix message. Encrypting fills in key, IV and hash but leaves
 * the url empty, so the caller sets it after the upload and before to_json(). The receiving side
 * goes through from_json(), which checks the object's form, and then decrypt_attachment(), which
 * checks the data against the hash.
 */
#include "platform/matrix/crypto/attachment.h"

#include <algorithm>

#include "base/text/base64.h"

namespace brelk::matrix::crypto {
namespace {

using nlohmann::json;

// Demands exactly N bytes after decoding, so a 31-byte key is refused rather than padded with
// zeros. The same decoder reads `k`, written in the URL alphabet, and `iv`, written in the
// standard one.
template <std::size_t N>
Result<std::array<std::uint8_t, N>> decode_fixed(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    return fail(std::string("encrypted file: missing ") + key);
  }
  auto bytes = base64::decode(it->get<std::string>());
  if (!bytes || bytes->size() != N) {
    return fail(std::string("encrypted file: bad ") + key);
  }
  std::array<std::uint8_t, N> out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

// The type is checked before get(), which would throw on a value that is not a string.
bool string_is(const json& object, const char* key, std::string_view expected) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() && it->get<std::string>() == expected;
}

}  // namespace

json EncryptedFile::to_json() const {
  // In these braces a list becomes an object only if each element is a pair starting with a
  // string; the two plain strings of key_ops therefore form an array.
  return json{{"v", "v2"},
              {"url", url},
              {"key",
               {{"kty", "oct"},
                {"key_ops", {"encrypt", "decrypt"}},
                {"alg", "A256CTR"},
                {"k", base64::encode_url_unpadded(key)},
                {"ext", true}}},
              {"iv", base64::encode_unpadded(iv)},
              {"hashes", {{"sha256", sha256}}}};
}

Result<EncryptedFile> EncryptedFile::from_json(const json& file) {
  if (!file.is_object() || !string_is(file, "v", "v2")) {
    return fail("encrypted file: unsupported version");
  }
  auto jwk = file.find("key");
  if (jwk == file.end() || !jwk->is_object() || !string_is(*jwk, "kty", "oct") ||
      !string_is(*jwk, "alg", "A256CTR")) {
    return fail("encrypted file: unsupported key");
  }
  auto ops = jwk->find("key_ops");
  if (ops == jwk->end() || !ops->is_array() || std::find(ops->begin(), ops->end(), "decrypt") == ops->end()) {
    return fail("encrypted file: key not usable for decryption");
  }
  auto hashes = file.find("hashes");
  if (hashes == file.end() || !hashes->is_object() || !hashes->contains("sha256") ||
      !(*hashes)["sha256"].is_string()) {
    return fail("encrypted file: missing sha256 hash");
  }
  auto key = decode_fixed<32>(*jwk, "k");
  if (!key) {
    return fail(key.error());
  }
  auto iv = decode_fixed<16>(file, "iv");
  if (!iv) {
    return fail(iv.error());
  }
  EncryptedFile out;
  out.url = file.value("url", "");
  out.key = *key;
  out.iv = *iv;
  out.sha256 = (*hashes)["sha256"].get<std::string>();
  return out;
}

Result<EncryptedAttachment> encrypt_attachment(std::span<const std::uint8_t> plaintext) {
  auto key = random_bytes(32);
  auto iv_high = random_bytes(8);
  if (!key || !iv_high) {
    return fail(Error("attachment encryption failed").context("no secure random source"));
  }
  EncryptedAttachment out;
  std::copy(key->begin(), key->end(), out.file.key.begin());
  // Fills only the first 8 of the 16 bytes; the rest keep the zeros from the member's initializer.
  std::copy(iv_high->begin(), iv_high->end(), out.file.iv.begin());
  auto ciphertext = aes256_ctr(out.file.key, out.file.iv, plaintext);
  if (!ciphertext) {
    return fail(ciphertext.error());
  }
  out.ciphertext = std::move(*ciphertext);
  // The hash covers the ciphertext, not the plaintext, so it can be checked without the key.
  out.file.sha256 = base64::encode_unpadded(sha256(out.ciphertext));
  return out;
}

Result<Bytes> decrypt_attachment(const EncryptedFile& file, std::span<const std::uint8_t> ciphertext) {
  auto expected = base64::decode(file.sha256);
  Key32 actual = sha256(ciphertext);
  // CTR mode turns any input into some output without an error, so this comparison is what detects
  // changed data.
  if (!expected || !equal_in_constant_time(*expected, actual)) {
    return fail("encrypted file: hash mismatch");
  }
  return aes256_ctr(file.key, file.iv, ciphertext);
}

}  // namespace brelk::matrix::crypto
