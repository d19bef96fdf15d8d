#pragma once

#include <olm/olm.h>
#include <olm/pk.h>

#include <string>
#include <string_view>

#include "platform/matrix/crypto/olm_object.h"
#include "platform/matrix/crypto/primitives.h"

namespace brelk::matrix::crypto {

// A Curve25519 key pair for public-key encryption (the key-backup key).
class PkDecryption {
 public:
  static Result<PkDecryption> generate();
  static Result<PkDecryption> from_private_key(const Key32& private_key);

  const std::string& public_key() const { return public_key_; }
  Result<Key32> private_key() const;
  Result<std::string> decrypt(std::string_view ephemeral, std::string_view mac, std::string_view ciphertext);

 private:
  OlmObject<OlmPkDecryption, olm_pk_decryption_size, olm_pk_decryption, olm_clear_pk_decryption> object_;
  std::string public_key_;
};

struct PkMessage {
  std::string ciphertext;
  std::string mac;
  std::string ephemeral;
};

Result<PkMessage> pk_encrypt(std::string_view recipient_public_key, std::string_view plaintext);

// An Ed25519 signing key derived from a 32-byte seed (the cross-signing keys).
class PkSigning {
 public:
  static Result<PkSigning> from_seed(const Key32& seed);
  static Result<PkSigning> generate();

  const std::string& public_key() const { return public_key_; }
  const Key32& seed() const { return seed_; }
  Result<std::string> sign(std::string_view message);

 private:
  OlmObject<OlmPkSigning, olm_pk_signing_size, olm_pk_signing, olm_clear_pk_signing> object_;
  std::string public_key_;
  Key32 seed_{};
};

// True when `signature` (unpadded base64) is `public_key`'s Ed25519 signature of `message`.
bool ed25519_verify(std::string_view public_key, std::string_view message, std::string_view signature);

}  // namespace brelk::matrix::crypto
