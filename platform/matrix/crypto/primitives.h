#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/error/error.h"

namespace brelk::matrix::crypto {

using Bytes = std::vector<std::uint8_t>;
using Key32 = std::array<std::uint8_t, 32>;
using Iv16 = std::array<std::uint8_t, 16>;

Key32 sha256(std::span<const std::uint8_t> data);
Key32 hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);
// HKDF-SHA-256 with the given salt and info, `length` bytes of output.
Result<Bytes> hkdf_sha256(std::span<const std::uint8_t> secret, std::span<const std::uint8_t> salt,
                          std::string_view info, std::size_t length);
// AES-256 in counter mode (128-bit big-endian counter): encryption and decryption are the same.
Result<Bytes> aes256_ctr(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, 16> iv,
                         std::span<const std::uint8_t> data);
Result<Bytes> pbkdf2_sha512(std::string_view passphrase, std::string_view salt, unsigned iterations,
                            std::size_t length);
// Bytes from the system's secure random source.
Result<Bytes> random_bytes(std::size_t count);
// Comparison whose time does not depend on where the inputs differ.
bool equal_in_constant_time(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace brelk::matrix::crypto
