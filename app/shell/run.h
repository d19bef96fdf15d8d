#pragma once

#include <functional>

#include "app/commands/dispatcher.h"
#include "app/shell/second_instance.h"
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
  // Registers the managed objects commands are given (`t` = Brelk, `slot` = UpdateSlot).
  std::function<void(commands::ManagedObjects&)> manage;
  std::function<Result<void>(commands::CommandTable&)> bind_commands;
  SetupSteps setup;
  // Given the shared runtime's executor once it exists, before the set-up hook runs.
  std::function<void(rt::Executor)> runtime_ready;
  ExitSteps exit;
  JoinLinkHandler handle_join_link;
};

// Assembles the shell (context built on an 8 MiB-stack thread, dispatcher, set-up hook, window and
// run events, single instance) and runs the event loop; answers the exit code.
Result<int> run_application(StartUp start, const shell::AssetTable& assets, Subsystems subsystems);

}  // namespace brelk::app
