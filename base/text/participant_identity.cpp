/*
 * Turns an id pair into one fixed-length name by serialising, hashing and encoding it in turn.
 */
#include "base/text/participant_identity.h"

#include <openssl/sha.h>

#include <array>
#include <nlohmann/json.hpp>

#include "base/text/base64.h"

namespace brelk {

std::string participant_identity(const std::string& user_id, const std::string& device_id) {
  // JSON escaping keeps the boundary between the ids unambiguous; dump() throws on an id that is
  // not valid UTF-8.
  const std::string pair = nlohmann::json::array({user_id, device_id}).dump();
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(pair.data()), pair.size(), digest.data());
  return base64::encode_unpadded(digest);
}

}  // namespace brelk
