#include "app/shell.h"

#include "app/commands/snapshot_commands.h"
#include "app/shell/run.h"

namespace brelk::generated {
const shell::AssetTable& web_assets();
}

namespace brelk::app {

namespace {

// The application state, `brelk_snapshot` and the update pump.
void add_snapshot(Subsystems& subsystems, state::Brelk brelk) {
  auto wiring = std::make_shared<commands::SnapshotWiring>();
  wiring->brelk = brelk;
  subsystems.manage = [brelk, next = std::move(subsystems.manage)](commands::ManagedObjects& objects) {
    objects.manage(brelk);
    if (next) {
      next(objects);
    }
  };
  subsystems.bind_commands = [wiring,
                              next = std::move(subsystems.bind_commands)](commands::CommandTable& table) {
    auto bound = commands::bind_snapshot_commands(table, wiring);
    return bound && next ? next(table) : bound;
  };
  subsystems.runtime_ready = [wiring, next = std::move(subsystems.runtime_ready)](rt::Executor executor) {
    wiring->executor->set(executor);
    if (next) {
      next(std::move(executor));
    }
  };
  subsystems.setup.start_update_pump = [wiring](shell::AppHandle& app) {
    commands::start_update_pump(app, wiring);
  };
}

}  // namespace

Result<int> run_shell(StartUp start) {
  // Subsystems bind their commands and set-up steps here as they are built.
  Subsystems subsystems;
  add_snapshot(subsystems, state::make_brelk());
  return run_application(std::move(start), generated::web_assets(), std::move(subsystems));
}

}  // namespace brelk::app
