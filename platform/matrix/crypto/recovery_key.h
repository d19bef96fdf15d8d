#pragma once

#include <string>
#include <string_view>

#include "platform/matrix/crypto/primitives.h"

namespace brelk::matrix::crypto {

// The user-facing form of a 32-byte secret-storage key: prefix 0x8B 0x01, the key, an XOR parity
// byte, in base58 split into groups of four characters.
std::string encode_recovery_key(const Key32& key);
// Ignores white space; refuses a wrong prefix, length or parity.
Result<Key32> decode_recovery_key(std::string_view text);

}  // namespace brelk::matrix::crypto
