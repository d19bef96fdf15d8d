#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/commands/command_spec.h"
#include "app/commands/invocation.h"

namespace brelk::commands {

// The shell's argument error: names the key and the command.
std::string argument_error(std::string_view command, std::string_view key, std::string_view detail);

// "string \"abc\"", "integer `5`", "map", ...: how a JSON value is named in type errors.
std::string describe_value(const nlohmann::json& value);

// True when the value has the type (null never matches).
bool has_type(const nlohmann::json& value, ArgType type);

// A command's decoded arguments. Decoding checks every declared key before the command runs;
// the typed readers check again for keys the table leaves as `any`.
class Args {
 public:
  // Checks the payload against the command's keys and body kind; the error is the text that
  // rejects the call.
  static std::expected<Args, std::string> decode(const CommandSpec& spec, Payload payload);

  std::string_view command() const { return command_; }

  // The member's value, or nullptr when it is missing or null.
  const nlohmann::json* find(std::string_view key) const;

  template <typename T>
  std::expected<T, std::string> read(std::string_view key) const;

  template <typename T>
  std::expected<std::optional<T>, std::string> read_optional(std::string_view key) const;

  // The raw request of an upload command; an empty one when the command takes JSON.
  const RawRequest& raw() const { return raw_; }

 private:
  Args(std::string_view command, nlohmann::json object, RawRequest raw)
      : command_(command), object_(std::move(object)), raw_(std::move(raw)) {}

  template <typename T>
  std::expected<T, std::string> convert(std::string_view key, const nlohmann::json& value) const;

  std::string_view command_;
  nlohmann::json object_;
  RawRequest raw_;
};

namespace detail {
template <typename T>
constexpr ArgType arg_type_of() {
  if constexpr (std::is_same_v<T, std::string>) {
    return ArgType::string;
  } else if constexpr (std::is_same_v<T, bool>) {
    return ArgType::boolean;
  } else if constexpr (std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::uint32_t>) {
    return ArgType::unsigned_integer;
  } else if constexpr (std::is_integral_v<T>) {
    return ArgType::integer;
  } else if constexpr (std::is_floating_point_v<T>) {
    return ArgType::number;
  } else {
    return ArgType::any;
  }
}
const char* expected_text(ArgType type);
}  // namespace detail

template <typename T>
std::expected<T, std::string> Args::convert(std::string_view key, const nlohmann::json& value) const {
  constexpr ArgType type = detail::arg_type_of<T>();
  if (!has_type(value, type)) {
    return std::unexpected(argument_error(
        command_, key,
        "invalid type: " + describe_value(value) + ", expected " + detail::expected_text(type)));
  }
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    bool fits = value.is_number_unsigned() ? std::in_range<T>(value.get<std::uint64_t>())
                                           : std::in_range<T>(value.get<std::int64_t>());
    if (!fits) {
      return std::unexpected(argument_error(command_, key, "invalid value: " + describe_value(value)));
    }
  }
  return value.get<T>();
}

template <typename T>
std::expected<T, std::string> Args::read(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) {
    return std::unexpected(argument_error(command_, key, "missing required key " + std::string(key)));
  }
  return convert<T>(key, *value);
}

template <typename T>
std::expected<std::optional<T>, std::string> Args::read_optional(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) {
    return std::optional<T>();
  }
  auto converted = convert<T>(key, *value);
  if (!converted) {
    return std::unexpected(converted.error());
  }
  return std::optional<T>(std::move(*converted));
}

}  // namespace brelk::commands
