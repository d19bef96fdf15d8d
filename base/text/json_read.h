#pragma once

#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one lenient reader of JSON that comes from outside (server events, stores, files): a member of the
// wanted type, or nothing. It never throws, whatever the shape. Every reader takes a path of keys;
// a step into something that is not an object finds nothing.
namespace brelk::json_read {

// The value as text, a boolean or an integer; nothing for any other kind. Integers are JSON integers:
// a fraction or an exponent form (60.0, 1e2) is not one.
std::optional<std::string> as_string(const nlohmann::json& value);
std::optional<bool> as_bool(const nlohmann::json& value);
// 0 up to the largest unsigned 64-bit value.
std::optional<std::uint64_t> as_u64(const nlohmann::json& value);
// Any integer that fits 64 signed bits.
std::optional<std::int64_t> as_i64(const nlohmann::json& value);
// 0 up to the largest signed 64-bit value (how Matrix bounds times and counts), as unsigned.
std::optional<std::uint64_t> as_nonneg_i64(const nlohmann::json& value);

// Every text element of an array, in order; nothing for anything else.
std::vector<std::string> strings_of(const nlohmann::json& array);

// The member at `key`; null when `value` is not an object or has no such member.
const nlohmann::json& at(const nlohmann::json& value, std::string_view key);

template <class... Keys>
requires(std::convertible_to<Keys, std::string_view>&&...) const nlohmann::json& at(
    const nlohmann::json& value, std::string_view key, std::string_view next, Keys... more) {
  return at(at(value, key), next, more...);
}

// The member when it is an object (an array), else a shared empty one.
template <class... Keys>
const nlohmann::json& object_at(const nlohmann::json& value, Keys... keys) {
  static const nlohmann::json empty = nlohmann::json::object();
  const nlohmann::json& found = at(value, keys...);
  return found.is_object() ? found : empty;
}
template <class... Keys>
const nlohmann::json& array_at(const nlohmann::json& value, Keys... keys) {
  static const nlohmann::json empty = nlohmann::json::array();
  const nlohmann::json& found = at(value, keys...);
  return found.is_array() ? found : empty;
}

template <class... Keys>
std::optional<std::string> string_at(const nlohmann::json& value, Keys... keys) {
  return as_string(at(value, keys...));
}
// The text member, or empty text.
template <class... Keys>
std::string text_at(const nlohmann::json& value, Keys... keys) {
  return as_string(at(value, keys...)).value_or(std::string());
}
template <class... Keys>
std::optional<bool> bool_at(const nlohmann::json& value, Keys... keys) {
  return as_bool(at(value, keys...));
}
// The member is the JSON value true.
template <class... Keys>
bool is_true(const nlohmann::json& value, Keys... keys) {
  return as_bool(at(value, keys...)).value_or(false);
}
template <class... Keys>
std::optional<std::uint64_t> u64_at(const nlohmann::json& value, Keys... keys) {
  return as_u64(at(value, keys...));
}
template <class... Keys>
std::optional<std::int64_t> i64_at(const nlohmann::json& value, Keys... keys) {
  return as_i64(at(value, keys...));
}
template <class... Keys>
std::optional<std::uint64_t> nonneg_i64_at(const nlohmann::json& value, Keys... keys) {
  return as_nonneg_i64(at(value, keys...));
}

}  // namespace brelk::json_read
