#include "base/records/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace brelk::records {
namespace {

// Shortest round-trip digits of a finite value, without sign, and its decimal exponent `point`: the value
// is 0.DIGITS × 10^point.
struct Decimal {
  bool negative = false;
  std::string digits;
  int point = 0;
};

template <class F>
Decimal decompose(F value) {
  Decimal d;
  d.negative = std::signbit(value);
  if (value == 0) {
    d.digits = "0";
    d.point = 1;
    return d;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  auto e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.')
      d.digits.push_back(c);
  }
  while (d.digits.size() > 1 && d.digits.back() == '0')
    d.digits.pop_back();
  int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  d.point = exponent + 1;
  return d;
}

// Layout of the shortest form: plain decimals while the point stays within `max_point` digits of the
// front, exponent form outside.
void append_layout(std::string& out, const Decimal& d, int max_point) {
  if (d.negative)
    out.push_back('-');
  const int length = static_cast<int>(d.digits.size());
  const int kk = d.point;
  if (kk >= length && kk <= max_point) {
    out += d.digits;
    out.append(static_cast<std::size_t>(kk - length), '0');
    out += ".0";
  } else if (kk > 0 && kk <= max_point) {
    out.append(d.digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(d.digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += d.digits;
  } else {
    out.push_back(d.digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(d.digits, 1);
    }
    out.push_back('e');
    out += std::to_string(kk - 1);
  }
}

// The UTF-8 sequence at the start of a text: its length when well formed; else the length of its longest
// well-formed beginning (at least one byte), which one replacement character stands for.
struct Utf8Run {
  bool valid;
  std::size_t length;
};

Utf8Run utf8_run(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte; later ones are 80..BF
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
  } else {
    return {false, 1};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= text.size()) {
      return {false, k};
    }
    const auto byte = static_cast<unsigned char>(text[k]);
    if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) {
      return {false, k};
    }
  }
  return {true, length};
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether the eight bytes at `bytes` need no escape and are all ASCII: no byte below 0x20, none from 0x80,
// no quote, no backslash. It may answer false for plain bytes after one that is not, never true wrongly.
bool all_plain(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  const auto zero_byte = [](std::uint64_t v) { return (v - kEveryByte) & ~v & kHighBits; };
  const std::uint64_t below_space = (word - 0x20 * kEveryByte) & ~word & kHighBits;
  const std::uint64_t special = zero_byte(word ^ ('"' * kEveryByte)) | zero_byte(word ^ ('\\' * kEveryByte));
  return ((word & kHighBits) | below_space | special) == 0;
}

}  // namespace

void append_f64(std::string& out, double value) {
  append_layout(out, decompose(value), 16);
}

void append_f32(std::string& out, float value) {
  append_layout(out, decompose(value), 13);
}

// Runs of characters that need no escape are copied whole: most text has none.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; };
  out.push_back('"');
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i + sizeof(std::uint64_t) <= text.size() && all_plain(text.data() + i))
      i += sizeof(std::uint64_t);
    if (i == text.size())
      break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (plain(c)) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const Utf8Run run = utf8_run(text.substr(i));
      if (run.valid) {
        i += run.length;
        continue;
      }
      out.append(text.substr(start, i - start));
      out += "\xEF\xBF\xBD";  // U+FFFD for the broken sequence, as the JSON library's writer puts it
      i += run.length;
      start = i;
      continue;
    }
    out.append(text.substr(start, i - start));
    start = ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(start));
  out.push_back('"');
}

std::string float_for_message(double value) {
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";
  Decimal d = decompose(value);
  std::string out;
  if (d.negative)
    out.push_back('-');
  const int length = static_cast<int>(d.digits.size());
  if (d.point >= length) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.point - length), '0');
    out += ".0";
  } else if (d.point > 0) {
    out.append(d.digits, 0, static_cast<std::size_t>(d.point));
    out.push_back('.');
    out.append(d.digits, static_cast<std::size_t>(d.point));
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out += d.digits;
  }
  return out;
}

std::string quoted_for_message(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10)
            out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
          out.push_back('}');
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace brelk::records
