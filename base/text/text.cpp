/*
 * Works on UTF-8 by code points through ICU. Trimming, splitting and taking a prefix return views
 * into the caller's text, which must outlive them, while case mapping returns a new string. The
 * scanning functions step over ill-formed bytes as ordinary characters that are not white space;
 * case mapping gives such text back unchanged.
 */
#include "base/text/text.h"

#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

namespace brelk::text {
namespace {

bool is_white_space(UChar32 c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    // An ill-formed byte gives a negative value and ends the trimming, so it is kept.
    if (c < 0 || !is_white_space(c)) {
      break;
    }
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 c = 0;
    // The lower bound is start, so the backward scan never enters what the first loop removed, and
    // text of white space alone ends up empty.
    U8_PREV(bytes, start, previous, c);
    if (c < 0 || !is_white_space(c)) {
      break;
    }
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

namespace {

enum class Case { lower, upper };

// Goes from UTF-8 to UTF-16, maps the case there and converts back, since ICU's string case
// functions take UTF-16. A failure at any step returns a copy of the input.
std::string map_case(std::string_view text, Case which) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t wide_length = 0;
  // With no buffer this call only measures: the overflow status is the expected outcome and
  // wide_length receives the length needed.
  u_strFromUTF8(nullptr, 0, &wide_length, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    return std::string(text);
  }
  std::vector<UChar> wide(static_cast<std::size_t>(wide_length) + 1);
  // ICU functions do nothing when handed a failed status, so the overflow left by measuring must
  // be cleared before the real conversion.
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), nullptr, text.data(),
                static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) {
    return std::string(text);
  }
  // Full case mapping can lengthen text, as "ß" becomes "SS"; one UTF-16 unit grows to three at
  // most.
  std::vector<UChar> mapped(wide.size() * 3 + 1);
  status = U_ZERO_ERROR;
  const auto capacity = static_cast<int32_t>(mapped.size());
  // The empty locale name selects ICU's root rules, so the result does not depend on the system's
  // language.
  int32_t mapped_length = which == Case::lower
                              ? u_strToLower(mapped.data(), capacity, wide.data(), wide_length, "", &status)
                              : u_strToUpper(mapped.data(), capacity, wide.data(), wide_length, "", &status);
  if (U_FAILURE(status)) {
    return std::string(text);
  }
  // One UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair needs four for its two
  // units. The surplus is cut off below.
  std::string out(static_cast<std::size_t>(mapped_length) * 3 + 1, '\0');
  int32_t out_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, mapped.data(), mapped_length,
              &status);
  if (U_FAILURE(status)) {
    return std::string(text);
  }
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

}  // namespace

std::string to_lower(std::string_view text) {
  return map_case(text, Case::lower);
}

std::string to_upper(std::string_view text) {
  return map_case(text, Case::upper);
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t offset = 0;
  for (std::size_t taken = 0; taken < count && offset < length; ++taken) {
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
  }
  return text.substr(0, static_cast<std::size_t>(offset));
}

// start marks where the current piece begins and moves past each white space character, so a run
// of them leaves nothing between here and start and adds no piece. For "a  b" the second space is
// met with here equal to start, and "b" is added after the loop.
std::vector<std::string_view> split_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  std::vector<std::string_view> pieces;
  int32_t start = 0;
  int32_t offset = 0;
  while (offset < length) {
    const int32_t here = offset;
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    if (c >= 0 && is_white_space(c)) {
      if (here > start) {
        pieces.push_back(
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(here - start)));
      }
      start = offset;
    }
  }
  if (length > start) {
    pieces.push_back(text.substr(static_cast<std::size_t>(start)));
  }
  return pieces;
}

}  // namespace brelk::text
