#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "core/update/failure.h"
#include "core/update/feed.h"

namespace brelk::update {

// The feed's min_version when it is a text, else "0.0.0".
std::string min_version_text(const nlohmann::json& raw);

// True when `current` is below `min_version`; false when min_version is not a version. Fails with the
// version parser's message when `current` itself does not parse.
Result<bool> is_mandatory(std::string_view current, std::string_view min_version);

// The answer of the update check: {current, available} without an update; with one also version,
// notes, date, mandatory and minVersion.
Result<nlohmann::json> check_answer(std::string_view current, const std::optional<Update>& update);

// The coded text for a failure of the update component; logs the failure first.
std::string updater_error_text(const Failure& failure);

}  // namespace brelk::update
