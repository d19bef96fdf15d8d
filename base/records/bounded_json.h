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
  enum class Kind { syntax, too_deep };
  Kind kind = Kind::syntax;
  // For a value nested too deeply inside an object: the object's top-level key it sits under.
  std::string top_key{};
};

// Parses a whole JSON text and refuses it, before its tree is built any deeper, once arrays and
// objects nest more than `max_depth` levels: copying and writing a value recurse once per level, so
// a value from outside that nests without bound would exhaust the stack.
std::expected<nlohmann::json, JsonRefusal> parse_bounded_json(std::string_view text,
                                                              std::size_t max_depth = kMaxDepth);

}  // namespace brelk::records
