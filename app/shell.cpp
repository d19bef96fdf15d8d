#include "app/shell.h"

#include "app/shell/run.h"
#include "app/states/wiring.h"

namespace brelk::generated {
const shell::AssetTable& web_assets();
}

namespace brelk::app {

Result<int> run_shell(StartUp start, const WireSubsystems& wire) {
  // Subsystems bind their commands and set-up steps here as they are built.
  Subsystems subsystems;
  subsystems.flags = std::make_shared<StartupFlags>();
  StateWiring state = wire_state(subsystems.flags);
  subsystems.runtime_started = state.runtime_started;
  subsystems.manage = state.manage;
  subsystems.bind_commands = state.bind_commands;
  subsystems.setup.load_prefs = state.load_prefs;
  subsystems.setup.setup_tray = state.setup_tray;
  subsystems.setup.handle_join_link = state.handle_join_link;
  subsystems.handle_join_link = state.handle_join_link;
  subsystems.exit.try_state = state.try_state;
  subsystems.exit.tell_tray_once = state.tell_tray_once;
  return run_application(std::move(start), generated::web_assets(), std::move(subsystems), wire);
}

}  // namespace brelk::app
