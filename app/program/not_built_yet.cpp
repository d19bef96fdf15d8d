#include "app/program/not_built_yet.h"

#include "base/log/log.h"

namespace brelk::app {
namespace {

constexpr std::string_view kLogTarget = "zorv_brelk::setup";

}  // namespace

rt::Task<Result<void>> NotBuiltYet::set_presence_status(std::shared_ptr<matrix::Client>, std::string) {
  co_return fail("presence status: not available yet");
}

void NotBuiltYet::skip_setup_step(std::string_view step) {
  LOG_INFO("setup: {} is not available yet", step);
}

}  // namespace brelk::app
