/*
 * Turns the result of a feed lookup into what the program reports: an answer record on success, a
 * coded text on failure. The answer path reads the minimum version out of the raw feed document,
 * weighs it against the running version, and fills the record from both. The failure path stands
 * apart and depends on the failure kind alone, apart from the message it logs.
 */
#include "core/update/check_answer.h"

#include "base/error/codes.h"
#include "base/log/log.h"
#include "core/update/semver.h"

namespace brelk::update {
namespace {
constexpr std::string_view kLogTarget = "brelk_core::update";
}

std::string min_version_text(const nlohmann::json& raw) {
  if (raw.is_object()) {
    if (auto it = raw.find("min_version"); it != raw.end() && it->is_string()) {
      return it->get<std::string>();
    }
  }
  return "0.0.0";
}

Result<bool> is_mandatory(std::string_view current, std::string_view min_version) {
  auto running = parse_version(current);
  if (!running) {
    return fail(running.error());
  }
  auto minimum = parse_version(min_version);
  if (!minimum) {
    // An unreadable minimum does not force an update: with 0.5.14 running, "soon" gives false
    // here.
    return false;
  }
  return *running < *minimum;
}

Result<CheckAnswer> check_answer(std::string_view current, const std::optional<Update>& update) {
  if (!update) {
    // The running version is not parsed on this path, so a malformed one fails only when there is
    // an update to weigh it against.
    return UpdateCurrent{.current = std::string(current)};
  }
  auto min_version = min_version_text(update->raw);
  auto mandatory = is_mandatory(current, min_version);
  if (!mandatory) {
    return fail(mandatory.error());
  }
  return UpdateOffer{.current = std::string(current),
                     .version = update->version,
                     .notes = update->notes,
                     .date = update->date,
                     .mandatory = *mandatory,
                     .min_version = std::move(min_version)};
}

std::string updater_error_text(const Failure& failure) {
  LOG_WARN("updater: {}", failure.message);
  switch (failure.kind) {
    case FailureKind::io:
      return codes::update_write_failed.make().message();
    case FailureKind::transport:
    case FailureKind::download_status:
      return codes::update_unreachable.make().message();
    case FailureKind::no_platform:
      return codes::update_unavailable.make().message();
    case FailureKind::signature:
      return codes::update_tampered.make().message();
    case FailureKind::other:
      break;
  }
  // Only `other` carries the component's message into the text; the remaining kinds have fixed
  // texts, and their message goes to the log alone.
  return codes::update_failed.make(failure.message).message();
}

}  // namespace brelk::update
