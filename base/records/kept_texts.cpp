/*
 * Compares two JSON values by walking them together and stopping at the first difference.
 * Containers recurse into their members, and floats are compared by their bits.
 */
#include "base/records/kept_texts.h"

#include <bit>

namespace brelk::records {

bool writes_same(const nlohmann::json& a, const nlohmann::json& b) {
  using T = nlohmann::json::value_t;
  // Signed and unsigned integers are separate types in nlohmann, so a 1 stored as each counts as
  // different here.
  if (a.type() != b.type()) {
    return false;
  }
  switch (a.type()) {
    case T::object: {
      const auto& left = a.get_ref<const nlohmann::json::object_t&>();
      const auto& right = b.get_ref<const nlohmann::json::object_t&>();
      if (left.size() != right.size()) {
        return false;
      }
      // The sizes are equal by now, so testing the left iterator alone also keeps the right one in
      // range.
      for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
        if (l->first != r->first || !writes_same(l->second, r->second)) {
          return false;
        }
      }
      return true;
    }
    case T::array: {
      const auto& left = a.get_ref<const nlohmann::json::array_t&>();
      const auto& right = b.get_ref<const nlohmann::json::array_t&>();
      if (left.size() != right.size()) {
        return false;
      }
      for (std::size_t i = 0; i < left.size(); ++i) {
        if (!writes_same(left[i], right[i])) {
          return false;
        }
      }
      return true;
    }
    case T::number_float:
      // With == a NaN would differ from itself, and 0.0 would equal -0.0.
      return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>());
    case T::null:
    case T::discarded:
      return true;
    default:
      return a == b;  // strings, booleans, integers and binaries of one type
  }
}

}  // namespace brelk::records
