/*
 * Hashes a password with PBKDF2-SHA512 under a fresh random salt, and checks a candidate by
 * deriving again with the stored salt.
 */
#include "testing/homeserver/password_hash.h"

#include <stdexcept>

#include "base/text/base64.h"
#include "platform/matrix/crypto/primitives.h"

namespace brelk::homeserver {

namespace {

namespace crypto = matrix::crypto;

// Neither number is stored beside the hash, so changing one makes hashes in a saved world stop
// matching.
constexpr unsigned kIterations = 4096;
constexpr std::size_t kLength = 32;

crypto::Bytes derive(std::string_view password, std::string_view salt) {
  auto key = crypto::pbkdf2_sha512(password, salt, kIterations, kLength);
  if (!key)
    throw std::runtime_error("cannot hash a password: " + key.error().chain_text());
  return std::move(*key);
}

}  // namespace

PasswordHash PasswordHash::of(std::string_view password) {
  auto salt = crypto::random_bytes(16);
  if (!salt)
    throw std::runtime_error("no random bytes for a password salt: " + salt.error().chain_text());
  PasswordHash result{.salt = base64::encode_unpadded(*salt), .hash = {}};
  // The salt goes in as its base64 text, not as raw bytes, and matches() must do the same.
  result.hash = base64::encode_unpadded(derive(password, result.salt));
  return result;
}

bool PasswordHash::matches(std::string_view password) const {
  const auto expected = base64::decode(hash);
  // A stored hash that can't be decoded matches no password.
  if (!expected)
    return false;
  return crypto::equal_in_constant_time(derive(password, salt), *expected);
}

}  // namespace brelk::homeserver
