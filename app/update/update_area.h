#pragma once

#include <memory>

#include "app/commands/dispatcher.h"
#include "app/shell/startup_flags.h"
#include "app/update/bind_update_commands.h"
#include "app/update/splash.h"
#include "app/update/splash_flow.h"
#include "app/update/update_slot.h"
#include "base/runtime/executor.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

// The update area: the splash flow of the set-up hook, the end of the splash for `brelk_ui_ready`, the
// four commands and the pending update they share.
class UpdateArea {
 public:
  UpdateArea(Shared<StartupFlags> flags, rt::Executor executor, bool launched_minimized, rt::Clock& clock);

  // Builds the updater (unless `check_updates` is false) and starts the splash flow.
  void show_splash(shell::AppHandle& app, bool check_updates);
  void finish_splash(shell::AppHandle& app);
  // `brelk_update_check`, `brelk_update_install`, `brelk_startup` and `brelk_autostart`.
  Result<void> bind_commands(commands::CommandTable& table);

 private:
  // The splash and the install share one updater builder.
  UpdateArea(Shared<StartupFlags> flags, rt::Executor executor, bool launched_minimized, rt::Clock& clock,
             const update::UpdaterBuilder& build);

  Shared<StartupFlags> flags_;
  bool launched_minimized_;
  Shared<UpdateSlot> slot_;
  SplashDeps splash_;
  UpdateCommandDeps commands_;
};

}  // namespace brelk::app
