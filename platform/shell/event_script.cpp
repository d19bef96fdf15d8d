#include "platform/shell/event_script.h"

#include <cstdint>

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

// The code point of the UTF-8 sequence at `at` and its length; an invalid sequence is U+FFFD over its
// first byte.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t point = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07, least = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  if (at + length > text.size()) {
    return {kReplacement, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) {
      return {kReplacement, 1};
    }
    point = (point << 6) | (next & 0x3F);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return {kReplacement, 1};
  }
  return {point, length};
}

// `text` as the body of a single-quoted script string: printable ASCII as it is, but for the quote and
// the backslash; control characters and everything beyond ASCII as \u escapes.
void append_string_body(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\\' || byte == '\'') {
      out += '\\';
      out += static_cast<char>(byte);
      ++at;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++at;
    } else if (byte < 0x80) {
      append_unit(out, byte);
      ++at;
    } else {
      const auto [point, length] = decode(text, at);
      append_code_point(out, point);
      at += length;
    }
  }
}

}  // namespace

std::string event_script(std::string_view event, std::string_view payload) {
  constexpr std::string_view kHead = "window.__BRELK__ && window.__BRELK__.emit('";
  constexpr std::string_view kMiddle = "', '";
  constexpr std::string_view kTail = "');";
  std::string script;
  // Most records are ASCII but for a few names: room for them and a little over.
  script.reserve(kHead.size() + event.size() + kMiddle.size() + payload.size() + payload.size() / 16 +
                 kTail.size());
  script += kHead;
  append_string_body(script, event);
  script += kMiddle;
  append_string_body(script, payload);
  script += kTail;
  return script;
}

}  // namespace brelk::shell
