#include "app/program/not_built_yet.h"

#include "base/log/log.h"
#include "core/settings/own_profile.h"

namespace brelk::app {
namespace {

constexpr std::string_view kLogTarget = "zorv_brelk::setup";

}  // namespace

// The status is published for real; the rest of the people area is what waits.
rt::Task<Result<void>> NotBuiltYet::set_presence_status(std::shared_ptr<matrix::Client> client,
                                                        std::string status) {
  if (!client) {
    co_return fail("not logged in");
  }
  co_return co_await settings::set_presence_status(*client, std::move(status));
}

void NotBuiltYet::skip_setup_step(std::string_view step) {
  LOG_INFO("setup: {} is not available yet", step);
}

}  // namespace brelk::app
