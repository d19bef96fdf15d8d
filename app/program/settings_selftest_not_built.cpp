/*
 * Answers the set-up step with one log line; the value is ignored and no test runs.
 */
#include "app/program/settings_selftest_not_built.h"

#include "base/log/log.h"

namespace brelk::app {
namespace {

constexpr std::string_view kLogTarget = "zorv_brelk::setup";

}  // namespace

void SettingsSelftestNotBuilt::settings_selftest(std::string_view) {
  LOG_INFO("setup: settings_selftest is not available yet");
}

}  // namespace brelk::app
