/*
 * Finds the message and byte offset for JSON text that a parser has already rejected, by scanning
 * again from where it stopped. syntax_error skips blanks, uses the context to check the
 * punctuation due there, and hands on to value_error or key_error, which pick a string, literal or
 * number scanner by the first byte. A scanner returns at the first byte that breaks its grammar,
 * so the order of the checks decides which error is named. The scanners take it as given that
 * something is wrong: even well-formed text yields an error.
 */
#include "base/records/syntax_error.h"

namespace brelk::records {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::size_t skip_blanks(std::string_view text, std::size_t i) {
  while (i < text.size() && is_blank(text[i]))
    ++i;
  return i;
}

// Offsets count the bytes consumed: an error found at byte i is reported as i + 1.
ReadError at(std::string message, std::size_t i) {
  return ReadError{std::move(message), i + 1};
}
// The end of the input has no offending byte, so the offset is the text's length with no 1 added:
// `[1` gives 2.
ReadError eof(std::string message, std::string_view text) {
  return ReadError{std::move(message), text.size()};
}

// Length of a UTF-8 sequence judged by its first byte alone; 0 marks a byte with no lead pattern,
// such as the continuation byte 0x80 or 0xFF.
std::size_t utf8_length(unsigned char c) {
  if (c < 0x80)
    return 1;
  if ((c >> 5) == 0x6)
    return 2;
  if ((c >> 4) == 0xE)
    return 3;
  if ((c >> 3) == 0x1E)
    return 4;
  return 0;
}

// A string starting with its quote at `i`.
ReadError string_error(std::string_view text, std::size_t i) {
  for (std::size_t k = i + 1; k < text.size(); ++k) {
    auto c = static_cast<unsigned char>(text[k]);
    if (c == '"')
      break;
    if (c < 0x20)
      return at("control character (\\u0000-\\u001F) found while parsing a string", k);
    if (c == '\\') {
      // Steps onto the escaped character, so that an escaped quote is not taken for the closing
      // one.
      if (++k >= text.size())
        break;
      char e = text[k];
      if (e == 'u') {
        for (int h = 0; h < 4; ++h) {
          if (++k >= text.size())
            return eof("EOF while parsing a string", text);
          if (!is_hex(text[k]))
            return at("invalid escape", k);
        }
        // Surrogate pairs: a leading half must be followed by an escaped trailing half.
        unsigned value = std::stoul(std::string(text.substr(k - 3, 4)), nullptr, 16);
        if (value >= 0xDC00 && value <= 0xDFFF)
          return at("lone leading surrogate in hex escape", k);
        if (value >= 0xD800 && value <= 0xDBFF) {
          if (k + 1 >= text.size())
            return eof("EOF while parsing a string", text);
          if (text[k + 1] != '\\')
            return at("unexpected end of hex escape", k);
          if (k + 2 >= text.size())
            return eof("EOF while parsing a string", text);
          if (text[k + 2] != 'u')
            return at("unexpected end of hex escape", k + 2);
          // Moves to the `u` of the second escape; its four digits begin one byte later, at
          // `start`.
          k += 2;
          std::size_t start = k + 1;
          for (int h = 0; h < 4; ++h) {
            if (++k >= text.size())
              return eof("EOF while parsing a string", text);
            if (!is_hex(text[k]))
              return at("invalid escape", k);
          }
          unsigned low = std::stoul(std::string(text.substr(start, 4)), nullptr, 16);
          if (low < 0xDC00 || low > 0xDFFF)
            return at("lone leading surrogate in hex escape", k);
        }
      } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
                 e != 't') {
        return at("invalid escape", k);
      }
      continue;
    }
    if (c >= 0x80) {
      std::size_t n = utf8_length(c);
      // n > 1 rejects a byte that cannot lead a sequence, and the size check keeps the loop below
      // from reading past the end when the text stops in mid-character.
      bool ok = n > 1 && k + n <= text.size();
      for (std::size_t m = 1; ok && m < n; ++m)
        ok = (static_cast<unsigned char>(text[k + m]) & 0xC0) == 0x80;
      if (!ok)
        return at("invalid unicode code point", k);
      // The for loop adds the last step itself, so only the continuation bytes are skipped here.
      k += n - 1;
    }
  }
  return eof("EOF while parsing a string", text);
}

ReadError literal_error(std::string_view text, std::size_t i) {
  // value_error calls this only for t, f or n, so whatever is not t or f means null.
  std::string_view word = text[i] == 't' ? "true" : text[i] == 'f' ? "false" : "null";
  for (std::size_t m = 1; m < word.size(); ++m) {
    if (i + m >= text.size())
      return eof("EOF while parsing a value", text);
    if (text[i + m] != word[m])
      return at("expected ident", i + m);
  }
  return at("expected value", i);
}

// Follows the JSON number grammar: sign, integer part, fraction, exponent. When all of it holds, k
// is already one past the last byte of the number, so the range error takes k without adding 1:
// `1e400` gives 5.
ReadError number_error(std::string_view text, std::size_t i) {
  std::size_t k = i;
  if (text[k] == '-')
    ++k;
  if (k >= text.size())
    return eof("EOF while parsing a value", text);
  if (!is_digit(text[k]))
    return at("invalid number", k);
  // A leading zero is the whole integer part: in `01` the 1 is not taken as a further digit.
  if (text[k] == '0') {
    ++k;
  } else {
    while (k < text.size() && is_digit(text[k]))
      ++k;
  }
  if (k < text.size() && text[k] == '.') {
    ++k;
    if (k >= text.size())
      return eof("EOF while parsing a value", text);
    if (!is_digit(text[k]))
      return at("invalid number", k);
    while (k < text.size() && is_digit(text[k]))
      ++k;
  }
  if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
    ++k;
    if (k < text.size() && (text[k] == '+' || text[k] == '-'))
      ++k;
    if (k >= text.size())
      return eof("EOF while parsing a value", text);
    if (!is_digit(text[k]))
      return at("invalid number", k);
    while (k < text.size() && is_digit(text[k]))
      ++k;
  }
  // The number is well formed, so it did not fit.
  return ReadError{"number out of range", k};
}

// A value was expected at `i` and did not parse.
ReadError value_error(std::string_view text, std::size_t i) {
  if (i >= text.size())
    return eof("EOF while parsing a value", text);
  char c = text[i];
  if (c == '"')
    return string_error(text, i);
  if (c == 't' || c == 'f' || c == 'n')
    return literal_error(text, i);
  if (c == '-' || is_digit(c))
    return number_error(text, i);
  return at("expected value", i);
}

ReadError key_error(std::string_view text, std::size_t i) {
  if (i >= text.size())
    return eof("EOF while parsing an object", text);
  if (text[i] == '"')
    return string_error(text, i);
  return at("key must be a string", i);
}

}  // namespace

ReadError syntax_error(std::string_view text, std::size_t resume, SyntaxContext context) {
  // i can equal the text's length. The cases that look at punctuation test `end` before reading
  // text[i]; value_error and key_error make that test themselves.
  std::size_t i = skip_blanks(text, resume);
  const bool end = i >= text.size();
  switch (context) {
    case SyntaxContext::value:
      return value_error(text, i);
    case SyntaxContext::object_start:
      return key_error(text, i);
    case SyntaxContext::object_after_key: {
      if (end)
        return eof("EOF while parsing an object", text);
      if (text[i] != ':')
        return at("expected `:`", i);
      // The colon is in place, so the fault lies in the value after it: `{"a":}` reaches the brace
      // and gives "expected value".
      return value_error(text, skip_blanks(text, i + 1));
    }
    case SyntaxContext::object_after_value: {
      if (end)
        return eof("EOF while parsing an object", text);
      if (text[i] != ',')
        return at("expected `,` or `}`", i);
      std::size_t k = skip_blanks(text, i + 1);
      // Running out of text after a comma is reported as a missing value, although a key would
      // come next; key_error's own end message is not reached from here.
      if (k >= text.size())
        return eof("EOF while parsing a value", text);
      // The place named is the brace, not the comma: in `{"a":1,}` the brace is byte 7, reported
      // as 8.
      if (text[k] == '}')
        return at("trailing comma", k);
      return key_error(text, k);
    }
    case SyntaxContext::array_start: {
      if (end)
        return eof("EOF while parsing a list", text);
      return value_error(text, i);
    }
    case SyntaxContext::array_after_value: {
      if (end)
        return eof("EOF while parsing a list", text);
      if (text[i] != ',')
        return at("expected `,` or `]`", i);
      std::size_t k = skip_blanks(text, i + 1);
      if (k >= text.size())
        return eof("EOF while parsing a value", text);
      if (text[k] == ']')
        return at("trailing comma", k);
      return value_error(text, k);
    }
  }
  return at("expected value", i);
}

}  // namespace brelk::records
