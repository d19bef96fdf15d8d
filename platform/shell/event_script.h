#pragma once

#include <string>
#include <string_view>

namespace brelk::shell {

// The body of the one function that hands a page every event, its parameters `name` and `text`: the same
// source each time, so the script engine compiles and caches it once rather than once per event.
inline constexpr std::string_view kEmitFunctionBody =
    "if (window.__BRELK__) window.__BRELK__.emit(name, text);";

// A payload's JSON text as the page is given it: every character beyond ASCII written as its \u escape
// (invalid UTF-8 as U+FFFD), which in valid JSON stands only inside strings, where the escape reads the
// same. All-ASCII text stays a one-byte string in the page's engine; one non-Latin-1 character would make
// the whole text two bytes a character.
std::string ascii_json(std::string_view payload);

}  // namespace brelk::shell
