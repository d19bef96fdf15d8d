#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Readers of raw Matrix events that never fail on their shape: a missing or wrongly typed member reads
// as empty text, no time or an empty object.
namespace brelk::session {

inline std::string text_at(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) {
    return {};
  }
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The event's origin_server_ts when it is a non-negative integer.
inline std::optional<std::uint64_t> ts_at(const nlohmann::json& event) {
  if (!event.is_object()) {
    return std::nullopt;
  }
  auto ts = event.find("origin_server_ts");
  if (ts != event.end() && ts->is_number_integer() && ts->get<std::int64_t>() >= 0) {
    return ts->get<std::uint64_t>();
  }
  return std::nullopt;
}

inline const nlohmann::json& content_of(const nlohmann::json& event) {
  static const nlohmann::json empty = nlohmann::json::object();
  if (!event.is_object()) {
    return empty;
  }
  auto content = event.find("content");
  return content != event.end() && content->is_object() ? *content : empty;
}

}  // namespace brelk::session
