#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/update/failure.h"
#include "core/update/semver.h"

namespace brelk::update {

struct PlatformEntry {
  std::string url;
  std::string signature;  // base64 of the .minisig text
};

// The release document of the update feed.
struct Release {
  Version version;
  std::string version_text;
  std::optional<std::string> notes;
  std::optional<std::string> date;  // pub_date in display form, see format_pub_date
  std::map<std::string, PlatformEntry> platforms;
  nlohmann::json raw;  // the whole document, for keys of the program's own (min_version)
};

// An update the feed offers: what the install needs, plus what the check shows.
struct Update {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  nlohmann::json raw;
  std::string url;
  std::string signature;
};

// Reads the feed body. Failures are of kind `other` with a text naming what is wrong.
Outcome<Release> parse_release(std::string_view body);

// The update when the release is newer than `current`, none otherwise. The platform entry is looked up
// only for a newer release: by each key in order, failing with kind `no_platform` when none is there.
Outcome<std::optional<Update>> offered_update(const Release& release, const Version& current,
                                              std::span<const std::string> platform_keys);

// An RFC 3339 time as "2026-12-11 9:05:00.0 +00:00:00": date, unpadded hour, at least one fraction
// digit, and the offset with seconds. Nullopt when the text is not RFC 3339.
std::optional<std::string> format_pub_date(std::string_view rfc3339);

// The feed keys this build looks for, the exact one first.
std::span<const std::string> this_platform_keys();

}  // namespace brelk::update
