/*
 * Wraps libolm's public-key objects: Curve25519 key pairs for encryption, Ed25519 keys for
 * signing, and a standalone signature check. Both generate functions draw random bytes and pass
 * them to the factory that takes a fixed key, so new and restored keys are set up by the same
 * code. A factory derives the public key from the private input and returns an object only if that
 * worked. Output buffers are sized by asking libolm first, and its error text is read from the
 * object that failed.
 */
#include "platform/matrix/crypto/pk.h"

#include <algorithm>

namespace brelk::matrix::crypto {
namespace {

// olm_error() is the one size_t value that means failure; other results are lengths or plain
// success.
bool failed(std::size_t result) {
  return result == olm_error();
}

using Utility = OlmObject<OlmUtility, olm_utility_size, olm_utility, olm_clear_utility>;

}  // namespace

Result<PkDecryption> PkDecryption::generate() {
  auto key = random_bytes(olm_pk_private_key_length());
  if (!key) {
    return fail(key.error());
  }
  Key32 private_key{};
  // Relies on libolm's private key length being 32 bytes, the size that Key32 holds.
  std::copy(key->begin(), key->end(), private_key.begin());
  return from_private_key(private_key);
}

Result<PkDecryption> PkDecryption::from_private_key(const Key32& private_key) {
  PkDecryption pk;
  // libolm writes the key as unpadded base64, so 32 key bytes become 43 characters.
  std::string public_key(olm_pk_key_length(), '\0');
  if (failed(olm_pk_key_from_private(pk.object_.get(), public_key.data(), public_key.size(),
                                     private_key.data(), private_key.size()))) {
    return fail(std::string("pk key: ") + olm_pk_decryption_last_error(pk.object_.get()));
  }
  pk.public_key_ = std::move(public_key);
  return pk;
}

// No copy of the private key is kept beside object_; it is read back from the libolm object on
// request.
Result<Key32> PkDecryption::private_key() const {
  Key32 key{};
  if (failed(olm_pk_get_private_key(object_.get(), key.data(), key.size()))) {
    return fail(std::string("pk key: ") + olm_pk_decryption_last_error(object_.get()));
  }
  return key;
}

// ephemeral, mac and ciphertext are the three parts of one PkMessage and must come from the same
// pk_encrypt call.
Result<std::string> PkDecryption::decrypt(std::string_view ephemeral, std::string_view mac,
                                          std::string_view ciphertext) {
  // libolm decodes the ciphertext in place.
  std::string buffer(ciphertext);
  std::string plaintext(olm_pk_max_plaintext_length(object_.get(), buffer.size()), '\0');
  std::size_t length =
      olm_pk_decrypt(object_.get(), ephemeral.data(), ephemeral.size(), mac.data(), mac.size(), buffer.data(),
                     buffer.size(), plaintext.data(), plaintext.size());
  // Has to come before the resize, since the error value taken as a length would request an
  // enormous string.
  if (failed(length)) {
    return fail(std::string("pk decrypt: ") + olm_pk_decryption_last_error(object_.get()));
  }
  // The buffer was sized for the longest possible plaintext; this drops the unused tail left by
  // cipher padding.
  plaintext.resize(length);
  return plaintext;
}

Result<PkMessage> pk_encrypt(std::string_view recipient_public_key, std::string_view plaintext) {
  OlmObject<OlmPkEncryption, olm_pk_encryption_size, olm_pk_encryption, olm_clear_pk_encryption> object;
  // The recipient key must be set before encrypting, as the shared secret is computed from it.
  if (failed(olm_pk_encryption_set_recipient_key(object.get(), recipient_public_key.data(),
                                                 recipient_public_key.size()))) {
    return fail(std::string("pk encrypt: ") + olm_pk_encryption_last_error(object.get()));
  }
  // These bytes become the one-time key pair of this message, so encrypting the same plaintext
  // twice gives different output.
  auto random = random_bytes(olm_pk_encrypt_random_length(object.get()));
  if (!random) {
    return fail(random.error());
  }
  PkMessage message;
  message.ciphertext.resize(olm_pk_ciphertext_length(object.get(), plaintext.size()));
  message.mac.resize(olm_pk_mac_length(object.get()));
  // Receives the public half of the one-time key, without which the recipient cannot derive the
  // secret.
  message.ephemeral.resize(olm_pk_key_length());
  if (failed(olm_pk_encrypt(object.get(), plaintext.data(), plaintext.size(), message.ciphertext.data(),
                            message.ciphertext.size(), message.mac.data(), message.mac.size(),
                            message.ephemeral.data(), message.ephemeral.size(), random->data(),
                            random->size()))) {
    return fail(std::string("pk encrypt: ") + olm_pk_encryption_last_error(object.get()));
  }
  return message;
}

Result<PkSigning> PkSigning::from_seed(const Key32& seed) {
  PkSigning signing;
  std::string public_key(olm_pk_signing_public_key_length(), '\0');
  if (failed(olm_pk_signing_key_from_seed(signing.object_.get(), public_key.data(), public_key.size(),
                                          seed.data(), seed.size()))) {
    return fail(std::string("signing key: ") + olm_pk_signing_last_error(signing.object_.get()));
  }
  signing.public_key_ = std::move(public_key);
  // Kept so that seed() can return it for storage; from_seed rebuilds the same key pair from it.
  signing.seed_ = seed;
  return signing;
}

Result<PkSigning> PkSigning::generate() {
  auto seed = random_bytes(olm_pk_signing_seed_length());
  if (!seed) {
    return fail(seed.error());
  }
  Key32 key{};
  // The seed must fit Key32 exactly: libolm asks for 32 bytes.
  std::copy(seed->begin(), seed->end(), key.begin());
  return from_seed(key);
}

Result<std::string> PkSigning::sign(std::string_view message) {
  // The signature is unpadded base64 text: 64 raw bytes become 86 characters.
  std::string signature(olm_pk_signature_length(), '\0');
  if (failed(olm_pk_sign(object_.get(), reinterpret_cast<const std::uint8_t*>(message.data()), message.size(),
                         reinterpret_cast<std::uint8_t*>(signature.data()), signature.size()))) {
    return fail(std::string("sign: ") + olm_pk_signing_last_error(object_.get()));
  }
  return signature;
}

// Returns false for a malformed key or signature as well as for a wrong one, since libolm reports
// them all as an error.
bool ed25519_verify(std::string_view public_key, std::string_view message, std::string_view signature) {
  Utility utility;
  std::string signature_copy(signature);  // libolm may decode in place
  return !failed(olm_ed25519_verify(utility.get(), public_key.data(), public_key.size(), message.data(),
                                    message.size(), signature_copy.data(), signature_copy.size()));
}

}  // namespace brelk::matrix::crypto
