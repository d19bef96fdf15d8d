#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/commands/dispatcher.h"
#include "app/update/update_slot.h"
#include "app/update/update_windows.h"
#include "base/own/shared.h"
#include "core/update/check.h"
#include "platform/os/autostart/autostart.h"

namespace brelk::app {

struct UpdateCommandDeps {
  // The pending update the check finds and the install takes.
  Shared<UpdateSlot> slot;
  update::UpdaterBuilder build;
  std::string current_version;
  // The window side of one install command.
  std::function<std::unique_ptr<UpdateWindows>(shell::AppHandle&)> windows;
  Shared<autostart::Store> autostart;
};

// `brelk_update_check`, `brelk_update_install` ,
// `brelk_startup` and `brelk_autostart`.
Result<void> bind_update_commands(commands::CommandTable& table, UpdateCommandDeps deps);

// The updater of this build: the settings' feed and key, `transports` for HTTP, and an archive
// installer for the folder of the running executable.
update::UpdaterBuilder make_updater_builder(std::string current_version, update::TransportFactory transports);

}  // namespace brelk::app
