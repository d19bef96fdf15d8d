#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brelk::matrix::crypto {

// The string under `key` of a JSON object, or "" when it is missing or not a string.
inline std::string string_at(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) {
    return {};
  }
  auto it = object.find(std::string(key));
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace brelk::matrix::crypto
