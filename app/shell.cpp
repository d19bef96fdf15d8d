#include "app/shell.h"

#include "app/account/account_commands.h"
#include "app/shell/run.h"
#include "core/state/app_state.h"

namespace brelk::generated {
const shell::AssetTable& web_assets();
}

namespace brelk::app {

Result<int> run_shell(StartUp start) {
  // Subsystems bind their commands and set-up steps here as they are built.
  Subsystems subsystems;
  auto brelk = state::make_brelk();
  subsystems.manage = [brelk](commands::ManagedObjects& objects) { objects.manage(brelk); };
  subsystems.bind_commands = [](commands::CommandTable& table) {
    return bind_account_commands(table, program_account_deps());
  };
  return run_application(std::move(start), generated::web_assets(), std::move(subsystems));
}

}  // namespace brelk::app
