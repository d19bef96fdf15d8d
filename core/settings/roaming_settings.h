#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "base/records/record.h"

// The page's settings that follow the account, kept in its account data: {v, ts, stream, privacy,
// notify, appearance}. The page writes them whole; what comes back may have been written by another
// device or version, so it is read leniently and handed over as only what the page can take.
namespace brelk::settings {

// The page keeps texts, numbers and switches in these sections.
using PlainSetting = std::variant<std::string, double, bool>;
using SettingsSection = std::map<std::string, PlainSetting>;

struct RoamingSettings {
  std::optional<double> v{};
  std::optional<double> ts{};  // milliseconds since the epoch of the last change
  std::optional<SettingsSection> stream{};
  std::optional<SettingsSection> privacy{};
  std::optional<SettingsSection> notify{};
  std::optional<SettingsSection> appearance{};

  static constexpr std::string_view record_name = "RoamingSettings";
  static constexpr auto fields() {
    using R = RoamingSettings;
    using records::omit_when_default;
    using records::optional;
    return std::tuple{omit_when_default(optional("v", &R::v)),
                      omit_when_default(optional("ts", &R::ts)),
                      omit_when_default(optional("stream", &R::stream)),
                      omit_when_default(optional("privacy", &R::privacy)),
                      omit_when_default(optional("notify", &R::notify)),
                      omit_when_default(optional("appearance", &R::appearance))};
  }
};

// The stored account data as settings: none unless it is an object. A version or time stamp that is no
// number is left out, as is a section that is no object and, inside one, a value that is not plain.
std::optional<RoamingSettings> read_roaming_settings(const nlohmann::json& stored);

}  // namespace brelk::settings
