/*
 * Turns a 32-byte key into text a person can write down, and back. Encoding frames the key with a
 * prefix and a parity byte, converts the frame to base58 and spaces it out; decoding undoes those
 * steps in reverse and stops at the first one that fails. The two base58 helpers treat the bytes
 * as one big number, so a change to either must be matched in the other.
 */
#include "platform/matrix/crypto/recovery_key.h"

#include <algorithm>
#include <array>

namespace brelk::matrix::crypto {
namespace {

constexpr std::string_view kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr std::array<std::uint8_t, 2> kPrefix = {0x8B, 0x01};
constexpr std::size_t kEncodedBytes = kPrefix.size() + 32 + 1;

// Each byte multiplies the number so far by 256 and adds itself. For {0x01, 0x00} the digits go
// from [1] to [24, 4], since 256 = 4 * 58 + 24, and the output is "5R".
std::string base58_encode(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> digits;  // little-endian base-58 digits
  for (std::uint8_t byte : data) {
    unsigned carry = byte;
    for (auto& digit : digits) {
      carry += static_cast<unsigned>(digit) << 8;
      digit = static_cast<std::uint8_t>(carry % 58);
      carry /= 58;
    }
    while (carry > 0) {
      digits.push_back(static_cast<std::uint8_t>(carry % 58));
      carry /= 58;
    }
  }
  std::string out;
  // Leading zero bytes add no digits, so each is written as a '1' to keep the length recoverable.
  for (std::uint8_t byte : data) {
    if (byte != 0) {
      break;
    }
    out += kAlphabet[0];
  }
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    out += kAlphabet[*it];
  }
  return out;
}

std::optional<Bytes> base58_decode(std::string_view text) {
  Bytes bytes;  // little-endian
  for (char c : text) {
    auto pos = kAlphabet.find(c);
    if (pos == std::string_view::npos) {
      return std::nullopt;
    }
    unsigned carry = static_cast<unsigned>(pos);
    for (auto& byte : bytes) {
      carry += static_cast<unsigned>(byte) * 58;
      byte = static_cast<std::uint8_t>(carry & 0xff);
      carry >>= 8;
    }
    while (carry > 0) {
      bytes.push_back(static_cast<std::uint8_t>(carry & 0xff));
      carry >>= 8;
    }
  }
  // Mirrors the encoder: each leading '1' stands for a zero byte. They are appended because the
  // reversal below moves them to the front.
  for (char c : text) {
    if (c != kAlphabet[0]) {
      break;
    }
    bytes.push_back(0);
  }
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

}  // namespace

std::string encode_recovery_key(const Key32& key) {
  Bytes raw(kPrefix.begin(), kPrefix.end());
  raw.insert(raw.end(), key.begin(), key.end());
  // The prefix alone XORs to 0x8A; key bytes that XOR to 0x10 make the parity 0x9A.
  std::uint8_t parity = 0;
  for (std::uint8_t byte : raw) {
    parity ^= byte;
  }
  raw.push_back(parity);
  std::string plain = base58_encode(raw);
  std::string grouped;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (i > 0 && i % 4 == 0) {
      grouped += ' ';
    }
    grouped += plain[i];
  }
  return grouped;
}

Result<Key32> decode_recovery_key(std::string_view text) {
  std::string compact;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      compact += c;
    }
  }
  auto raw = base58_decode(compact);
  if (!raw) {
    return fail("invalid recovery key: not base58");
  }
  // Comes before the prefix test and the copy, which both read at fixed offsets.
  if (raw->size() != kEncodedBytes) {
    return fail("invalid recovery key: wrong length");
  }
  if (!std::equal(kPrefix.begin(), kPrefix.end(), raw->begin())) {
    return fail("invalid recovery key: wrong prefix");
  }
  // The stored parity byte is included, so an intact frame XORs to zero.
  std::uint8_t parity = 0;
  for (std::uint8_t byte : *raw) {
    parity ^= byte;
  }
  if (parity != 0) {
    return fail("invalid recovery key: parity check failed");
  }
  Key32 key{};
  std::copy_n(raw->begin() + kPrefix.size(), key.size(), key.begin());
  return key;
}

}  // namespace brelk::matrix::crypto
