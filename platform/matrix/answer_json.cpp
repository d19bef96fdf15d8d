#include "platform/matrix/answer_json.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "base/log/filter.h"
#include "base/log/log.h"
#include "base/text/utf8.h"

namespace brelk::matrix {

namespace {

constexpr std::string_view kLogTarget = "brelk_matrix::http";

using Event = json::parse_event_t;

// Decides during the parse which containers are kept. Depths count the containers above a value.
class NestingBound {
 public:
  explicit NestingBound(std::size_t max_nesting) : max_(static_cast<int>(max_nesting)) {}

  bool keep(int depth, Event event) {
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        if (depth >= max_) {
          poisoned_ = true;
          return false;  // neither this container nor anything in it is built
        }
        if (event == Event::array_start && !outer_array_) {
          outer_array_ = depth;
        }
        return true;
      case Event::object_end:
      case Event::array_end: {
        const bool victim =
            poisoned_ && (outer_array_ ? depth == *outer_array_ + 1 : event == Event::object_end);
        if (event == Event::array_end && outer_array_ == depth) {
          outer_array_.reset();
        }
        if (victim) {
          poisoned_ = false;
          ++dropped_;
          return false;
        }
        return true;
      }
      case Event::key:
      case Event::value:
        return true;
    }
    return true;
  }

  std::size_t dropped() const { return dropped_; }

 private:
  int max_;
  std::optional<int> outer_array_;
  bool poisoned_ = false;
  std::size_t dropped_ = 0;
};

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

json parse_bounded(std::string_view body, NestingBound& bound) {
  return json::parse(
      body.begin(), body.end(), [&bound](int depth, Event event, json&) { return bound.keep(depth, event); },
      false);
}

}  // namespace

Result<json> parse_answer(std::string_view body, std::size_t max_nesting) {
  // The parser refuses the whole text over one bad byte; a copy is made only when there is one.
  std::string repaired;
  if (!log::is_valid_utf8(body)) {
    repaired = text::valid_utf8(body);
    body = repaired;
    LOG_WARN("matrix: an answer held invalid UTF-8, read with replacement characters");
  }
  NestingBound bound(max_nesting);
  auto parsed = parse_bounded(body, bound);
  if (parsed.is_discarded()) {
    // Rarely worth a second pass: only a text refused is looked at again.
    auto mended = mended_strings(body);
    if (!mended) {
      return fail("the homeserver's answer is not JSON");
    }
    bound = NestingBound(max_nesting);
    parsed = parse_bounded(*mended, bound);
    if (parsed.is_discarded()) {
      return fail("the homeserver's answer is not JSON");
    }
    LOG_WARN("matrix: an answer held strings the parser refuses, read with them mended");
  }
  if (bound.dropped() > 0) {
    LOG_WARN("matrix: skipped {} value(s) of an answer nested deeper than {} levels", bound.dropped(),
             max_nesting);
  }
  return parsed;
}

}  // namespace brelk::matrix
