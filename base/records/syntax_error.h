#pragma once

#include <cstddef>
#include <string_view>

#include "base/records/node.h"

namespace brelk::records {

// What the parser was waiting for when the text stopped making sense.
enum class SyntaxContext {
  value,               // a value: the document's, or an element after a comma
  object_start,        // just after "{": a key or "}"
  object_after_key,    // ":" and then the value
  object_after_value,  // "," or "}"
  array_start,         // just after "[": a value or "]"
  array_after_value,   // "," or "]"
};

// Names a syntax error the way the JSON readers of the bridge do ("expected `,` or `}`", "EOF while
// parsing an object", …) by looking at the text from `resume`, the first byte not yet understood.
ReadError syntax_error(std::string_view text, std::size_t resume, SyntaxContext context);

}  // namespace brelk::records
