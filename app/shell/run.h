#pragma once

#include <functional>
#include <memory>

#include "app/commands/dispatcher.h"
#include "app/shell/second_instance.h"
#include "app/shell/services.h"
#include "app/shell/setup.h"
#include "app/shell/window_events.h"
#include "app/start_up.h"
#include "core/base/error.h"
#include "core/runtime/executor.h"
#include "platform/shell/asset_table.h"

namespace brelk::app {

// What the subsystems bring to the shell as they are built: command handlers, set-up steps, the
// state read by the exit rules and the join-link handling.
struct Subsystems {
  // Shared with the subsystems' own steps; made by the shell when not given.
  std::shared_ptr<StartupFlags> flags;
  // Hands the runtime's executor over before the set-up hook runs.
  std::function<void(rt::Executor)> runtime_started;
  // Registers the managed objects commands are given (`t` = Brelk, `slot` = UpdateSlot).
  std::function<void(commands::ManagedObjects&)> manage;
  std::function<Result<void>(commands::CommandTable&)> bind_commands;
  SetupSteps setup;
  ExitSteps exit;
  JoinLinkHandler handle_join_link;
  // Ends the splash and shows the main window, for `brelk_ui_ready`.
  std::function<void(shell::AppHandle&)> finish_splash;
};

// Assembles the shell (context built on an 8 MiB-stack thread, dispatcher, set-up hook, window and
// run events, single instance) and runs the event loop; answers the exit code. `wire` adds the
// subsystems that need the shell's flags and runtime.
Result<int> run_application(StartUp start, const shell::AssetTable& assets, Subsystems subsystems,
                            const WireSubsystems& wire = {});

}  // namespace brelk::app
