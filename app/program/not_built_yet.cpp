/*
 * Logs set-up steps that have nothing to run, so their absence can be seen in the log.
 */
#include "app/program/not_built_yet.h"

#include "base/log/log.h"

namespace brelk::app {
namespace {

constexpr std::string_view kLogTarget = "zorv_brelk::setup";

}  // namespace

void NotBuiltYet::skip_setup_step(std::string_view step) {
  LOG_INFO("setup: {} is not available yet", step);
}

}  // namespace brelk::app
