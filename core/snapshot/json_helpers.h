#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// Small helpers that turn JSON values into lists; none fails, a value of the wrong kind is skipped.
namespace brelk::snapshot {

// The value when it is a JSON integer of 0 or more (a fraction or an exponent form is not).
std::optional<std::uint64_t> json_u64(const nlohmann::json& value);
// The value when it is a JSON integer that fits 64 signed bits.
std::optional<std::int64_t> json_i64(const nlohmann::json& value);
// The member `key` of an object; null for a missing key or a value that is not an object.
const nlohmann::json& json_at(const nlohmann::json& value, const char* key);

// Every string element, in order.
std::vector<std::string> json_array_strings(const nlohmann::json& array);
// Appends every string element of `array` to `out` (duplicates kept).
void extend_json_strings(std::vector<std::string>& out, const nlohmann::json& array);
// The first `max_count` elements: a non-negative integer capped at 1024, anything else 0.
std::vector<std::uint64_t> waveform_from_json(const nlohmann::json& array, std::size_t max_count);
// Each raw event text that parses, in order.
std::vector<nlohmann::json> collect_state_events(std::vector<std::string> raw_events);

}  // namespace brelk::snapshot
