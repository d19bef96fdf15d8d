/*
 * Turns stored JSON into RoamingSettings, dropping what has the wrong type instead of failing.
 * Each key is read by itself, so one malformed entry does not cost the others.
 */
#include "core/settings/roaming_settings.h"

namespace brelk::settings {
namespace {

using nlohmann::json;

// Integers come out as double too; a millisecond time stamp such as 1700000000000 is far below
// 2^53 and stays exact.
std::optional<double> number_at(const json& stored, std::string_view key) {
  const auto found = stored.find(key);
  if (found == stored.end() || !found->is_number()) {
    return std::nullopt;
  }
  return found->get<double>();
}

std::optional<SettingsSection> section_at(const json& stored, std::string_view key) {
  const auto found = stored.find(key);
  if (found == stored.end() || !found->is_object()) {
    return std::nullopt;
  }
  // Starts out empty and is returned even if nothing fits: an object with only lists or nulls
  // gives an empty section, not none.
  SettingsSection section;
  for (const auto& [name, value] : found->items()) {
    if (value.is_string()) {
      section.emplace(name, value.get<std::string>());
    } else if (value.is_boolean()) {
      section.emplace(name, value.get<bool>());
    } else if (value.is_number()) {
      section.emplace(name, value.get<double>());
    }
  }
  return section;
}

}  // namespace

std::optional<RoamingSettings> read_roaming_settings(const json& stored) {
  if (!stored.is_object()) {
    return std::nullopt;
  }
  return RoamingSettings{.v = number_at(stored, "v"),
                         .ts = number_at(stored, "ts"),
                         .stream = section_at(stored, "stream"),
                         .privacy = section_at(stored, "privacy"),
                         .notify = section_at(stored, "notify"),
                         .appearance = section_at(stored, "appearance")};
}

}  // namespace brelk::settings
