#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/records/node.h"

namespace brelk::records {

// Why a text was not taken as a JSON value.
struct JsonRefusal {
  enum class Kind { syntax, too_deep, repeated_key };
  Kind kind = Kind::syntax;
  // For a value nested too deeply inside an object: the object's top-level key it sits under.
  std::string top_key{};
};

// What a reading does with a container that opens more than its bound below the root.
enum class DeepValue {
  refuse,  // the whole text is refused
  // The element of the outermost open array that holds it is left out (one event of an answer), or,
  // outside arrays, the object around it; the text is refused only when that is the whole document.
  drop,
};

struct JsonBounds {
  std::size_t max_depth = kMaxDepth;
  DeepValue deep = DeepValue::refuse;
  bool refuse_repeated_keys = false;  // otherwise a key given twice keeps its last value
};

struct BoundedJson {
  nlohmann::json value;
  std::size_t dropped = 0;  // values left out for nesting too deeply
};

// Parses a whole JSON text in one pass, in time linear in its size, and never builds a container deeper
// than the bound: copying and writing a value recurse once per level, so a value from outside that nests
// without bound would exhaust the stack.
std::expected<BoundedJson, JsonRefusal> read_bounded_json(std::string_view text, const JsonBounds& bounds);

// The same, refusing the whole text once arrays and objects nest more than `max_depth` levels.
std::expected<nlohmann::json, JsonRefusal> parse_bounded_json(std::string_view text,
                                                              std::size_t max_depth = kMaxDepth);

}  // namespace brelk::records
