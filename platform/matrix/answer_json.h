#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "platform/matrix/strict_answer.h"

namespace brelk::matrix {

using json = nlohmann::json;

// Containers may sit this many levels below the root of an answer; deeper ones are not built.
inline constexpr std::size_t kMaxAnswerNesting = 64;

// A homeserver's JSON answer read so that one bad event costs that event only: invalid UTF-8 becomes
// U+FFFD, and a value nested deeper than `max_nesting` drops the element of the outermost array that
// holds it (an event of a sync answer, a page of history's event), or, outside arrays, the object
// around it. Fails only when the text is not JSON at all.
Result<json> parse_answer(AnswerText answer, std::size_t max_nesting = kMaxAnswerNesting);

// The same for a text of which nothing else is needed: a large answer's text is freed once it is parsed,
// so that it and its tree are not held at once.
Result<json> parse_answer(std::string&& body, std::size_t max_nesting = kMaxAnswerNesting);

}  // namespace brelk::matrix
