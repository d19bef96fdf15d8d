#include "platform/matrix/answer_json.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "base/log/filter.h"
#include "base/log/log.h"
#include "base/records/bounded_json.h"
#include "base/text/utf8.h"
#include "platform/matrix/strict_answer.h"

namespace brelk::matrix {

namespace {

constexpr std::string_view kLogTarget = "brelk_matrix::http";

std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) {
      return std::nullopt;
    }
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// The two faults of a string the parser refuses a whole text for, mended inside strings: a raw control
// character is escaped, and an escaped surrogate without its pair becomes U+FFFD. Nothing when there
// was nothing to mend.
std::optional<std::string> mended_strings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool mended = false;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      out += c;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
      mended = true;
    } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
      const auto unit = hex4(text, i + 2);
      if (!unit || *unit < 0xD800 || *unit > 0xDFFF) {
        out += text.substr(i, 2);
        ++i;
        continue;
      }
      const bool paired = *unit < 0xDC00 && i + 8 <= text.size() && text.substr(i + 6, 2) == "\\u" &&
                          hex4(text, i + 8).value_or(0) >= 0xDC00 && hex4(text, i + 8).value_or(0) <= 0xDFFF;
      if (paired) {
        out += text.substr(i, 12);
        i += 11;
      } else {
        out += "\\ufffd";
        i += 5;
        mended = true;
      }
    } else if (c == '\\' && i + 1 < text.size()) {
      out += text.substr(i, 2);
      ++i;
    } else {
      out += c;
    }
  }
  if (!mended) {
    return std::nullopt;
  }
  return out;
}

// Read in one pass whatever the answer's size; a value nested too deeply costs its event only.
std::expected<records::BoundedJson, records::JsonRefusal> read_answer(std::string_view body,
                                                                      std::size_t max_nesting) {
  return records::read_bounded_json(body, {.max_depth = max_nesting, .deep = records::DeepValue::drop});
}

// What the SIMD parser refused, read leniently.
Result<json> lenient_answer(std::string_view body, std::size_t max_nesting) {
  // The parser refuses the whole text over one bad byte; a copy is made only when there is one.
  std::string repaired;
  if (!log::is_valid_utf8(body)) {
    repaired = text::valid_utf8(body);
    body = repaired;
    LOG_WARN("matrix: an answer held invalid UTF-8, read with replacement characters");
  }
  auto parsed = read_answer(body, max_nesting);
  if (!parsed && parsed.error().kind == records::JsonRefusal::Kind::syntax) {
    // Rarely worth a second pass: only a text refused is looked at again.
    if (auto mended = mended_strings(body)) {
      parsed = read_answer(*mended, max_nesting);
      if (parsed) {
        LOG_WARN("matrix: an answer held strings the parser refuses, read with them mended");
      }
    }
  }
  if (!parsed) {
    return fail("the homeserver's answer is not JSON");
  }
  if (parsed->dropped > 0) {
    LOG_WARN("matrix: skipped {} value(s) of an answer nested deeper than {} levels", parsed->dropped,
             max_nesting);
  }
  return std::move(parsed->value);
}

}  // namespace

Result<json> parse_answer(AnswerText answer, std::size_t max_nesting) {
  // Nearly every answer is plain JSON, read at the SIMD parser's speed; only one it refuses is read again,
  // leniently.
  if (auto strict = read_strict_answer(answer, max_nesting)) {
    return std::move(*strict);
  }
  return lenient_answer(answer.text, max_nesting);
}

Result<json> parse_answer(std::string&& body, std::size_t max_nesting) {
  if (auto strict = take_strict_answer(body, max_nesting)) {
    return std::move(*strict);
  }
  return lenient_answer(body, max_nesting);
}

}  // namespace brelk::matrix
