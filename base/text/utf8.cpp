/*
 * Copies well-formed sequences through and writes U+FFFD for the rest, moving on by at least one
 * byte each round.
 */
#include "base/text/utf8.h"

#include <algorithm>
#include <cstdint>

namespace brelk::text {

std::string valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t low = 0;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // C0 and C1 are left out because they could only begin overlong forms; a stray continuation
    // byte also keeps length 0 and is replaced.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      low = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      low = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = 0x10000;
    }
    std::uint32_t code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    std::size_t taken = 1;
    bool good = length > 0;
    while (good && taken < length) {
      if (i + taken >= bytes.size() || (byte(i + taken) & 0xC0) != 0x80) {
        good = false;
        break;
      }
      code = (code << 6) | (byte(i + taken) & 0x3F);
      ++taken;
    }
    // Rejects overlong forms, surrogates and values past U+10FFFF: E0 80 80 decodes to 0, below
    // 0x800.
    good = good && code >= low && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (good) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      // The byte that broke the sequence is not skipped: E2 82 41 gives one U+FFFD, then "A".
      i += std::max<std::size_t>(1, taken);
    }
  }
  return out;
}

}  // namespace brelk::text
