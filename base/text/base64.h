#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brelk::base64 {

using Bytes = std::vector<std::uint8_t>;

// Standard alphabet without padding (the form Matrix uses for keys, MACs and ciphertexts).
std::string encode_unpadded(std::span<const std::uint8_t> data);
// Standard alphabet with "=" padding (data URLs).
std::string encode_padded(std::span<const std::uint8_t> data);
// URL-safe alphabet without padding (JSON Web Keys).
std::string encode_url_unpadded(std::span<const std::uint8_t> data);
// Accepts both alphabets, with or without padding; nullopt on any other character or a bad length.
std::optional<Bytes> decode(std::string_view text);
// URL-safe alphabet without padding, strictly: no "=", no other character, no impossible length, no
// stray bits.
std::optional<std::string> decode_url_strict(std::string_view text);
// Only the standard alphabet with canonical "=" padding (the form `encode_padded` writes).
std::optional<Bytes> decode_padded_strict(std::string_view text);

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace brelk::base64
