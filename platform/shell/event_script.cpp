#include "platform/shell/event_script.h"

#include <array>
#include <cstdint>

#include "platform/shell/text.h"

namespace brelk::shell {
namespace {

constexpr std::string_view kHex = "0123456789abcdef";
constexpr char32_t kReplacement = 0xFFFD;

void append_unit(std::string& out, std::uint32_t unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += kHex[(unit >> shift) & 0xF];
  }
}

void append_code_point(std::string& out, char32_t point) {
  if (point < 0x10000) {
    append_unit(out, point);
    return;
  }
  const std::uint32_t rest = point - 0x10000;
  append_unit(out, 0xD800 + (rest >> 10));
  append_unit(out, 0xDC00 + (rest & 0x3FF));
}

// The code point of the valid UTF-8 sequence of `length` bytes at `at`.
char32_t code_point(std::string_view text, std::size_t at, std::size_t length) {
  constexpr std::array<unsigned char, 5> kLeadBits = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t point = static_cast<unsigned char>(text[at]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) {
    point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  return point;
}

// Beyond ASCII as \u escapes, one U+FFFD for each maximal invalid part, as utf8_lossy reads it.
void append_ascii(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == 0) {
      append_unit(out, byte);  // the text goes as a C string: a raw NUL would end it there
      ++at;
      continue;
    }
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    std::size_t invalid = 0;
    if (const std::size_t length = valid_utf8_sequence(text, at, invalid); length > 0) {
      append_code_point(out, code_point(text, at, length));
      at += length;
    } else {
      append_code_point(out, kReplacement);
      at += invalid;
    }
  }
}

}  // namespace

std::string ascii_json(std::string_view payload) {
  std::string text;
  // Most records are ASCII but for a few names: room for them and a little over.
  text.reserve(payload.size() + payload.size() / 16);
  append_ascii(text, payload);
  return text;
}

}  // namespace brelk::shell
