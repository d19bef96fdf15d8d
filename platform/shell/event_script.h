#pragma once

#include <string>
#include <string_view>

namespace brelk::shell {

// The script that hands a page one event: `window.__BRELK__.emit(name, text)`, the payload's JSON text
// given as a string the page parses (JSON.parse), not as code the script engine compiles. A large record
// compiled as a literal costs the engine its bytecode too, and one non-Latin-1 character would make the
// whole source text twice its size; the string is written in ASCII, every other character escaped.
std::string event_script(std::string_view event, std::string_view payload);

}  // namespace brelk::shell
