#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "app/shell/startup_flags.h"
#include "app/update/update_windows.h"
#include "base/own/shared.h"
#include "base/runtime/clock.h"
#include "core/update/check.h"
#include "core/update/updater.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

struct SplashFlowTimes {
  std::chrono::milliseconds first_wait{250};
  std::chrono::milliseconds check_limit{6000};
  std::chrono::milliseconds offline_shown{700};
  std::chrono::milliseconds fallback{25000};
};

// The start-up task behind the splash: "checking" the feed (one request, at most 6 s), "offline" for
// 700 ms when that fails, or download and install of an offered update; then "connecting", the finish
// rule, and 25 s later the fallback that shows the main window when nobody else did.
update::Task<void> run_splash_flow(shell::AppHandle& app, std::shared_ptr<StartupFlags> flags,
                                   std::shared_ptr<update::Updater> updater, UpdateWindows& windows,
                                   rt::Clock& clock, bool launched_minimized, SplashFlowTimes times = {});

struct SplashDeps {
  Shared<StartupFlags> flags;
  boost::asio::any_io_executor executor;  // where the start-up flow runs
  update::UpdaterBuilder build;           // empty: no updater in this build
  std::function<std::unique_ptr<UpdateWindows>(shell::AppHandle&)> windows;
  bool launched_minimized;
  rt::Clock& clock;
};

// The set-up hook's splash step (main thread). With the splash: opens it and starts the flow, with the
// updater unless `check_updates` is false (test-lab starts) or it cannot be built. Without (--minimized
// or BRELK_NO_SPLASH): no start-up check; marks start-up as connecting, and with BRELK_NO_SPLASH the
// page as ready and, unless started hidden, shows the main window at once.
void show_splash(shell::AppHandle& app, bool check_updates, const SplashDeps& deps);

}  // namespace brelk::app
