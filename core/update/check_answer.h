#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error/error.h"
#include "base/records/record.h"
#include "core/update/failure.h"
#include "core/update/feed.h"

namespace brelk::update {

// The feed's min_version when it is a text, else "0.0.0".
std::string min_version_text(const nlohmann::json& raw);

// True when `current` is below `min_version`; false when min_version is not a version. Fails with the
// version parser's message when `current` itself does not parse.
Result<bool> is_mandatory(std::string_view current, std::string_view min_version);

// The update check's answer when the running version is the newest.
struct UpdateCurrent {
  std::string current{};
  bool available = false;

  static constexpr std::string_view record_name = "UpdateCurrent";
  static constexpr auto fields() {
    return std::tuple{records::required("current", &UpdateCurrent::current),
                      records::required("available", &UpdateCurrent::available)};
  }
};

// The update check's answer when the feed offers a newer version.
struct UpdateOffer {
  std::string current{};
  bool available = true;
  std::string version{};
  std::optional<std::string> notes{};
  std::optional<std::string> date{};
  bool mandatory = false;
  std::string min_version{};

  static constexpr std::string_view record_name = "UpdateOffer";
  static constexpr auto fields() {
    using U = UpdateOffer;
    return std::tuple{records::required("current", &U::current),
                      records::required("available", &U::available),
                      records::required("version", &U::version),
                      records::optional("notes", &U::notes),
                      records::optional("date", &U::date),
                      records::required("mandatory", &U::mandatory),
                      records::required("minVersion", &U::min_version)};
  }
};

using CheckAnswer = std::variant<UpdateCurrent, UpdateOffer>;

// The answer of the update check: {current, available} without an update; with one also version,
// notes, date, mandatory and minVersion.
Result<CheckAnswer> check_answer(std::string_view current, const std::optional<Update>& update);

// The coded text for a failure of the update component; logs the failure first.
std::string updater_error_text(const Failure& failure);

}  // namespace brelk::update
