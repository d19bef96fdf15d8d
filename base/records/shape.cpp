/*
 * Holds the parts of the shape check that do not depend on the declared type: wording problems,
 * joining paths and judging whether a value is filled. The templates in the header call these
 * while walking a value, and `never_filled` reports on what `ShapeCoverage` has gathered from such
 * walks.
 */
#include "base/records/shape.h"

namespace brelk::records {

void ShapeWalk::problem(const std::string& path, std::string_view text) {
  problems.push_back((path.empty() ? std::string("(top)") : path) + ": " + std::string(text));
}

bool mismatched_kind(const ShapeWalk& walk, const std::string& path) {
  // The colon and space end the path, so for `servers` a problem at `servers[2].name` does not
  // count as its own. The prefix must match the one `problem` writes.
  const std::string own = (path.empty() ? std::string("(top)") : path) + ": ";
  for (const std::string& problem : walk.problems) {
    if (problem.starts_with(own))
      return true;
  }
  return false;
}

bool filled_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return false;
    case nlohmann::json::value_t::boolean:
      return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      // Read as double, so one comparison serves all three number kinds; 0 and 0.0 both count as
      // unfilled.
      return value.get<double>() != 0.0;
    case nlohmann::json::value_t::string:
      return !value.get_ref<const std::string&>().empty();  // `empty()` is false for every string
    default:
      return !value.empty();
  }
}

std::string shape_mismatch(std::string_view expected, const nlohmann::json& found) {
  return "expected " + std::string(expected) + ", found " + std::string(found.type_name());
}

std::string shape_path(const std::string& path, std::string_view key) {
  // At the top the key stands alone, so paths do not start with a dot.
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::vector<std::string> ShapeCoverage::never_filled() const {
  std::vector<std::string> out;
  for (const auto& [key, filled] : filled_) {
    if (!filled)
      out.push_back(key);
  }
  return out;
}

}  // namespace brelk::records
