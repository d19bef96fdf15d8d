/*
 * Turns bytes into base64 text and back. One encoder serves both alphabets and writes no padding;
 * the padded form adds it afterwards. `decode` is the lenient reader, and the strict readers
 * narrow it: they check the characters first, then decode, then encode the result again and
 * compare it with the input.
 */
#include "base/text/base64.h"

#include <array>

namespace brelk::base64 {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode_with(std::span<const std::uint8_t> data, std::string_view alphabet) {
  std::string out;
  // The exact length, 4/3 of the input rounded up: 1 byte gives 2 characters, 2 give 3, 3 give 4.
  out.reserve((data.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  // One or two bytes are left and become two or three characters, the missing low bits being zero:
  // "f" is 0x66, which splits into 25 and 32, "Zg".
  if (std::size_t rest = data.size() - i; rest > 0) {
    std::uint32_t n = data[i] << 16;
    if (rest == 2) {
      n |= data[i + 1] << 8;
    }
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    if (rest == 2) {
      out += alphabet[(n >> 6) & 63];
    }
  }
  return out;
}

// The alphabets differ only at 62 and 63, so one table reads both, even mixed in one text. Every
// other byte stays at -1, including "=", which is therefore refused anywhere but at the end.
constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i) {
    table[static_cast<unsigned char>(kStandard[i])] = i;
    table[static_cast<unsigned char>(kUrl[i])] = i;
  }
  return table;
}

constexpr auto kDecode = make_decode_table();

}  // namespace

std::string encode_unpadded(std::span<const std::uint8_t> data) {
  return encode_with(data, kStandard);
}

std::string encode_padded(std::span<const std::uint8_t> data) {
  std::string out = encode_with(data, kStandard);
  // The outer remainder turns 4 into 0 when the text already fills whole quads.
  out.append((4 - out.size() % 4) % 4, '=');
  return out;
}

std::string encode_url_unpadded(std::span<const std::uint8_t> data) {
  return encode_with(data, kUrl);
}

std::optional<Bytes> decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') {
    text.remove_suffix(1);
  }
  // A single character left over carries six bits, too few for a byte.
  if (text.size() % 4 == 1) {
    return std::nullopt;
  }
  Bytes out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int value = kDecode[static_cast<unsigned char>(c)];
    if (value < 0) {
      return std::nullopt;
    }
    // Old bits fall off the top harmlessly, as at most 12 are pending. For "Zg", 25 and 32 make
    // 1632 in 12 bits; shifted right by 4 that is 102, "f", and the last four bits are ignored.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

std::optional<Bytes> decode_padded_strict(std::string_view text) {
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  // For a text of "=" alone the search gives npos, and adding 1 wraps to 0, so the body is empty.
  const std::string_view body = text.substr(0, text.find_last_not_of('=') + 1);
  if (text.size() - body.size() > 2 ||
      body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") !=
          std::string_view::npos) {
    return std::nullopt;
  }
  auto bytes = decode(text);
  // Canonical: the unused bits of the last character are zero, so encoding gives the same text back.
  if (!bytes || encode_padded(*bytes) != text) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> decode_url_strict(std::string_view text) {
  constexpr std::string_view kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // This also refuses "=", which `decode` would strip.
  if (text.find_first_not_of(kUrlAlphabet) != std::string_view::npos) {
    return std::nullopt;
  }
  auto bytes = decode(text);
  // Stray bits in the last character decode too; only the canonical text encodes back to itself.
  if (!bytes || encode_url_unpadded(*bytes) != text) {
    return std::nullopt;
  }
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace brelk::base64
