#include "app/shell.h"

#include "app/account/account_commands.h"
#include "app/commands/snapshot_commands.h"
#include "app/shell/run.h"
#include "app/states/ui_events.h"
#include "app/states/wiring.h"
#include "core/snapshot/build.h"

namespace brelk::generated {
const shell::AssetTable& web_assets();
}

namespace brelk::app {

namespace {

// `brelk_snapshot`, the update pump and the builder behind every `push_update`, over the one state.
void add_snapshot(Subsystems& subsystems, state::Brelk brelk) {
  auto wiring = std::make_shared<commands::SnapshotWiring>();
  wiring->brelk = brelk;
  wiring->save_outbox = save_outbox;
  {
    auto state = brelk->try_lock();  // nothing else holds it before the program runs
    (*state)->update_builder = std::make_shared<const state::UpdateBuilder>(
        // Weak: the wiring holds the state, which holds this builder.
        [weak = std::weak_ptr<const commands::SnapshotWiring>(wiring)](
            state::Brelk from) -> rt::Task<std::optional<nlohmann::json>> {
          auto live = weak.lock();
          if (!live) {
            co_return std::nullopt;
          }
          snapshot::BuildOptions options = live->build_options();  // named: see build_snapshot
          auto record = co_await snapshot::build_snapshot(from, std::move(options));
          if (!record) {
            co_return std::nullopt;
          }
          co_return std::move(*record);
        });
  }
  subsystems.bind_commands = [wiring,
                              next = std::move(subsystems.bind_commands)](commands::CommandTable& table) {
    auto bound = commands::bind_snapshot_commands(table, wiring);
    return bound && next ? next(table) : bound;
  };
  subsystems.runtime_started = [wiring, next = std::move(subsystems.runtime_started)](rt::Executor executor) {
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
  add_snapshot(subsystems, state.brelk);
  subsystems.bind_commands = [next = std::move(subsystems.bind_commands)](commands::CommandTable& table) {
    auto bound = bind_account_commands(table, program_account_deps());
    return bound && next ? next(table) : bound;
  };
  return run_application(std::move(start), generated::web_assets(), std::move(subsystems), wire);
}

}  // namespace brelk::app
