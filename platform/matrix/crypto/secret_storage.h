#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/matrix/crypto/primitives.h"

namespace brelk::matrix::crypto {

inline constexpr std::string_view kSecretStorageAlgorithm = "m.secret_storage.v1.aes-hmac-sha2";

// One secret encrypted for one key: {iv, ciphertext, mac}, all unpadded base64.
struct EncryptedSecret {
  std::string iv;
  std::string ciphertext;
  std::string mac;

  nlohmann::json to_json() const;
  static Result<EncryptedSecret> from_json(const nlohmann::json& value);
};

// Encrypts `plaintext` under the name of the secret (the HKDF info), with a fresh IV unless one is given.
Result<EncryptedSecret> encrypt_secret(const Key32& key, std::string_view name, std::string_view plaintext,
                                       std::optional<Iv16> iv = std::nullopt);
// Checks the MAC first; a wrong key is refused without decrypting.
Result<std::string> decrypt_secret(const Key32& key, std::string_view name, const EncryptedSecret& secret);

// The {iv, mac} pair stored in a key description so a client can tell a wrong key from a right one.
Result<EncryptedSecret> key_check(const Key32& key, std::optional<Iv16> iv = std::nullopt);
bool key_matches(const Key32& key, const nlohmann::json& key_description);

struct PassphraseInfo {
  std::string salt;
  unsigned iterations = 500000;
};
Result<Key32> key_from_passphrase(std::string_view passphrase, const PassphraseInfo& info);

}  // namespace brelk::matrix::crypto
