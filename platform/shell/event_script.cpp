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
      std::size_t invalid = 0;
      if (const std::size_t length = valid_utf8_sequence(text, at, invalid); length > 0) {
        append_code_point(out, code_point(text, at, length));
        at += length;
      } else {
        append_code_point(out, kReplacement);  // one for each maximal invalid part, as utf8_lossy reads it
        at += invalid;
      }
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
