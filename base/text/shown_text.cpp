/*
 * Cuts text to a display limit by walking ICU's grapheme boundaries and adding up clusters and
 * code points until either limit is passed. The result is a view into the caller's text, which
 * must outlive it. When ICU reports a failure, or the first cluster alone is too long,
 * first_scalars cuts by code points instead.
 */
#include "base/text/shown_text.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

#include "base/text/text.h"

namespace brelk::text {
namespace {

// U8_NEXT also steps over ill-formed bytes, giving a negative value, so they are counted and the
// loop still ends.
std::size_t scalars_between(std::string_view text, std::size_t from, std::size_t to) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::size_t count = 0;
  auto at = static_cast<int32_t>(from);
  while (at < static_cast<int32_t>(to)) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, static_cast<int32_t>(to), c);
    ++count;
  }
  return count;
}

struct TextCloser {
  void operator()(UText* text) const { utext_close(text); }
};
struct BreakCloser {
  void operator()(UBreakIterator* breaks) const { ubrk_close(breaks); }
};

}  // namespace

std::string_view shown_text(std::string_view text, ShownLimit limit) {
  // Every cluster holds a byte at least, every code point too.
  if (text.size() <= limit.clusters && text.size() <= limit.scalars) {
    return text;
  }
  UErrorCode status = U_ZERO_ERROR;
  // Declared before the iterator that reads it, so it is closed after it.
  std::unique_ptr<UText, TextCloser> utf8(
      utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
  std::unique_ptr<UBreakIterator, BreakCloser> breaks(
      ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status));
  if (U_SUCCESS(status)) {
    ubrk_setUText(breaks.get(), utf8.get(), &status);
  }
  if (U_FAILURE(status)) {
    return first_scalars(text, limit.scalars);
  }
  std::size_t clusters = 0;
  std::size_t scalars = 0;
  std::size_t kept = 0;
  for (int32_t next = ubrk_next(breaks.get()); next != UBRK_DONE; next = ubrk_next(breaks.get())) {
    const auto end = static_cast<std::size_t>(next);
    scalars += scalars_between(text, kept, end);
    // With limits 4 and 8, "a" with four marks makes 5 code points; a second such cluster brings
    // 10, so only the first is returned.
    if (++clusters > limit.clusters || scalars > limit.scalars) {
      return kept == 0 ? first_scalars(text, limit.scalars) : text.substr(0, kept);
    }
    kept = end;
  }
  return text;
}

}  // namespace brelk::text
