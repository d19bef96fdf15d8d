#include "app/start_up.h"

#include "base/build_info.h"
#include "base/env/env.h"
#include "base/log/log.h"
#include "base/log/setup.h"
#include "base/log/subscriber.h"
#include "base/log/writer.h"
#include "base/net/tls_policy.h"

namespace brelk::app {
namespace {

constexpr std::string_view kLogTarget = "zorv_brelk::start";

// Lets the tests of the executable take the subscriber slot first, so the real set-up meets an already
// installed subscriber exactly as it would in production.
void take_subscriber_slot_for_tests() {
  if (env::flag("BRELK_TEST_SUBSCRIBER_TAKEN")) {
    (void)log::install_global(std::make_unique<log::Subscriber>(
        log::Filter::parse("off", {}), std::make_shared<log::LogWriter>(-1, std::nullopt)));
  }
}

}  // namespace

Result<StartUp> start_up(std::vector<std::string> args) {
  net::install_tls_policy();

  take_subscriber_slot_for_tests();
  auto logging = log::set_up_logging();
  if (!logging) {
    return fail(std::move(logging.error()).context("Unable to install global subscriber"));
  }
  LOG_INFO("{} {} started", build::kProductName, build::kVersion);
  net::log_tls_policy();

  StartUp start;
  start.log_path = logging->path;
  start.logs_folder = logging->path.parent_path();
  start.lab = scan_lab_args(args);
  start.minimized = started_minimized(args);
  start.automation = driven_by_automation(args);
  start.args = std::move(args);
  return start;
}

}  // namespace brelk::app
