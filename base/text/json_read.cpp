/*
 * Checks the kind of a JSON value before reading it, so a mismatch gives nothing instead of an
 * exception. The path readers in the header go through `at` and then one of these conversions.
 */
#include "base/text/json_read.h"

#include <limits>

namespace brelk::json_read {

using nlohmann::json;

std::optional<std::string> as_string(const json& value) {
  return value.is_string() ? std::optional<std::string>(value.get_ref<const std::string&>()) : std::nullopt;
}

std::optional<bool> as_bool(const json& value) {
  return value.is_boolean() ? std::optional<bool>(value.get<bool>()) : std::nullopt;
}

std::optional<std::uint64_t> as_u64(const json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>();
  }
  // The parser stores non-negative integers as unsigned, but a value built from a C++ `int` is
  // signed, so a 5 can arrive in either form.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

std::optional<std::int64_t> as_i64(const json& value) {
  if (value.is_number_unsigned()) {
    const auto wide = value.get<std::uint64_t>();
    // Compared while still unsigned: 9223372036854775808 would turn negative in the cast.
    if (wide > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(wide);
  }
  if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  return std::nullopt;
}

std::optional<std::uint64_t> as_nonneg_i64(const json& value) {
  auto number = as_i64(value);
  return number && *number >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*number))
                                : std::nullopt;
}

std::vector<std::string> strings_of(const json& array) {
  std::vector<std::string> out;
  if (array.is_array()) {
    for (const json& item : array) {
      if (item.is_string()) {
        out.push_back(item.get<std::string>());
      }
    }
  }
  return out;
}

const json& at(const json& value, std::string_view key) {
  // One null shared by every miss, so the returned reference stays valid. A found member refers
  // into `value` and lives no longer than it does.
  static const json absent;
  if (!value.is_object()) {
    return absent;
  }
  auto found = value.find(key);
  return found == value.end() ? absent : *found;
}

}  // namespace brelk::json_read
