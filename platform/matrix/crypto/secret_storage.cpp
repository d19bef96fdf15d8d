/*
 * Encrypts and decrypts named secrets with AES-256 in counter mode and HMAC-SHA-256, and tells
 * whether a given key is the right one. Both directions go through derive, which turns one 32-byte
 * key and the secret's name into separate AES and MAC keys, so decryption needs the same name as
 * encryption did. key_check runs the encryption path over a fixed text, and key_matches repeats
 * that with a stored IV and compares the MACs.
 */
#include "platform/matrix/crypto/secret_storage.h"

#include <algorithm>

#include "base/text/base64.h"
#include "base/text/json_read.h"
#include "base/text/base64.h"

namespace brelk::matrix::crypto {
namespace {

using nlohmann::json;

struct DerivedKeys {
  Key32 aes{};
  Key32 mac{};
};

// Expands the key to 64 bytes and splits them: bytes 0 to 31 become the AES key, bytes 32 to 63
// the MAC key. The name goes in as the HKDF info, so two secrets stored under one key get
// unrelated key pairs.
Result<DerivedKeys> derive(const Key32& key, std::string_view name) {
  const std::array<std::uint8_t, 32> zero_salt{};
  auto material = hkdf_sha256(key, zero_salt, name, 64);
  if (!material) {
    return fail(material.error());
  }
  DerivedKeys keys;
  std::copy_n(material->begin(), 32, keys.aes.begin());
  std::copy_n(material->begin() + 32, 32, keys.mac.begin());
  return keys;
}

Result<Iv16> fresh_iv() {
  auto bytes = random_bytes(16);
  if (!bytes) {
    return fail(bytes.error());
  }
  Iv16 iv{};
  std::copy(bytes->begin(), bytes->end(), iv.begin());
  iv[8] &= 0x7f;  // clear bit 63 so the counter cannot wrap into the upper half
  return iv;
}

}  // namespace

json EncryptedSecret::to_json() const {
  return json{{"iv", iv}, {"ciphertext", ciphertext}, {"mac", mac}};
}

Result<EncryptedSecret> EncryptedSecret::from_json(const json& value) {
  if (!value.is_object()) {
    return fail("encrypted secret: not an object");
  }
  auto iv = json_read::string_at(value, "iv");
  auto ciphertext = json_read::string_at(value, "ciphertext");
  auto mac = json_read::string_at(value, "mac");
  if (!iv || !ciphertext || !mac) {
    return fail("encrypted secret: missing iv, ciphertext or mac");
  }
  return EncryptedSecret{*iv, *ciphertext, *mac};
}

Result<EncryptedSecret> encrypt_secret(const Key32& key, std::string_view name, std::string_view plaintext,
                                       std::optional<Iv16> iv) {
  if (!iv) {
    auto generated = fresh_iv();
    if (!generated) {
      return fail(generated.error());
    }
    iv = *generated;
  }
  auto keys = derive(key, name);
  if (!keys) {
    return fail(keys.error());
  }
  auto ciphertext = aes256_ctr(keys->aes, *iv, base64::as_bytes(plaintext));
  if (!ciphertext) {
    return fail(ciphertext.error());
  }
  // The MAC covers the raw ciphertext bytes, not their base64 text, so decrypt_secret decodes
  // before it compares.
  Key32 mac = hmac_sha256(keys->mac, *ciphertext);
  return EncryptedSecret{base64::encode_unpadded(*iv), base64::encode_unpadded(*ciphertext),
                         base64::encode_unpadded(mac)};
}

Result<std::string> decrypt_secret(const Key32& key, std::string_view name, const EncryptedSecret& secret) {
  auto iv_bytes = base64::decode(secret.iv);
  auto ciphertext = base64::decode(secret.ciphertext);
  auto mac = base64::decode(secret.mac);
  // The IV length must be checked here: the copy into the 16-byte array below has no bound of its
  // own and would run past the end for a longer IV.
  if (!iv_bytes || iv_bytes->size() != 16 || !ciphertext || !mac) {
    return fail("encrypted secret: malformed");
  }
  auto keys = derive(key, name);
  if (!keys) {
    return fail(keys.error());
  }
  // A wrong name fails here just as a wrong key does, since both feed derive.
  if (!equal_in_constant_time(*mac, hmac_sha256(keys->mac, *ciphertext))) {
    return fail("bad MAC: wrong key or tampered secret");
  }
  Iv16 iv{};
  std::copy(iv_bytes->begin(), iv_bytes->end(), iv.begin());
  auto plaintext = aes256_ctr(keys->aes, iv, *ciphertext);
  if (!plaintext) {
    return fail(plaintext.error());
  }
  return std::string(plaintext->begin(), plaintext->end());
}

Result<EncryptedSecret> key_check(const Key32& key, std::optional<Iv16> iv) {
  const std::string zeros(32, '\0');
  return encrypt_secret(key, "", zeros, iv);
}

// False also covers a malformed description and a failed computation, not just a different key.
bool key_matches(const Key32& key, const json& key_description) {
  if (!key_description.is_object()) {
    return false;
  }
  auto iv_text = json_read::string_at(key_description, "iv");
  auto mac_text = json_read::string_at(key_description, "mac");
  if (!iv_text || !mac_text) {
    return false;
  }
  auto iv_bytes = base64::decode(*iv_text);
  auto expected = base64::decode(*mac_text);
  if (!iv_bytes || iv_bytes->size() != 16 || !expected) {
    return false;
  }
  Iv16 iv{};
  std::copy(iv_bytes->begin(), iv_bytes->end(), iv.begin());
  // The stored IV has to be reused: a fresh one would give another ciphertext, and so another MAC,
  // even for the right key.
  auto check = key_check(key, iv);
  if (!check) {
    return false;
  }
  auto actual = base64::decode(check->mac);
  return actual && equal_in_constant_time(*actual, *expected);
}

Result<Key32> key_from_passphrase(std::string_view passphrase, const PassphraseInfo& info) {
  if (info.iterations == 0 || info.salt.empty()) {
    return fail("passphrase: missing salt or iterations");
  }
  // Asks for exactly the 32 bytes that fill a Key32, so the copy below fits.
  auto bytes = pbkdf2_sha512(passphrase, info.salt, info.iterations, 32);
  if (!bytes) {
    return fail(bytes.error());
  }
  Key32 key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

}  // namespace brelk::matrix::crypto
