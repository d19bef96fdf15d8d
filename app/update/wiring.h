#pragma once

#include <functional>
#include <memory>

#include "app/commands/dispatcher.h"
#include "app/shell/run.h"
#include "app/shell/startup_flags.h"
#include "app/update/splash.h"
#include "app/update/update_slot.h"
#include "core/runtime/executor.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

// What the update area plugs into the shell: the set-up hook's splash step, the end of the splash for
// `brelk_ui_ready`, the four commands, and the slot to register as a managed object.
struct UpdateWiring {
  std::function<void(shell::AppHandle&, bool check_updates)> show_splash;
  std::function<void(shell::AppHandle&)> finish_splash;
  std::function<Result<void>(commands::CommandTable&)> bind_commands;
  std::shared_ptr<UpdateSlot> slot;
};

// Built with the shell's flags and runtime.
UpdateWiring wire_updates(std::shared_ptr<StartupFlags> flags, rt::Executor executor,
                          bool launched_minimized);

// Adds the update area to the subsystems the shell runs with, keeping what they already hold.
void add_updates(const ShellServices& services, Subsystems& subsystems);

}  // namespace brelk::app
