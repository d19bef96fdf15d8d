#include "core/snapshot/json_helpers.h"

#include <algorithm>

namespace brelk::snapshot {

std::optional<std::uint64_t> json_u64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>();
  }
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

std::optional<std::int64_t> json_i64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(INT64_MAX)) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  return std::nullopt;
}

const nlohmann::json& json_at(const nlohmann::json& value, const char* key) {
  static const nlohmann::json absent;
  if (!value.is_object()) {
    return absent;
  }
  auto found = value.find(key);
  return found == value.end() ? absent : *found;
}

std::vector<std::string> json_array_strings(const nlohmann::json& array) {
  std::vector<std::string> out;
  extend_json_strings(out, array);
  return out;
}

void extend_json_strings(std::vector<std::string>& out, const nlohmann::json& array) {
  if (!array.is_array()) {
    return;
  }
  for (const auto& item : array) {
    if (item.is_string()) {
      out.push_back(item.get<std::string>());
    }
  }
}

std::vector<std::uint64_t> waveform_from_json(const nlohmann::json& array, std::size_t max_count) {
  std::vector<std::uint64_t> out;
  if (!array.is_array()) {
    return out;
  }
  for (const auto& item : array) {
    if (out.size() >= max_count) {
      break;
    }
    out.push_back(std::min<std::uint64_t>(json_u64(item).value_or(0), 1024));
  }
  return out;
}

std::vector<nlohmann::json> collect_state_events(std::vector<std::string> raw_events) {
  std::vector<nlohmann::json> out;
  for (const auto& raw : raw_events) {
    auto parsed = nlohmann::json::parse(raw, nullptr, false);
    if (!parsed.is_discarded()) {
      out.push_back(std::move(parsed));
    }
  }
  return out;
}

}  // namespace brelk::snapshot
