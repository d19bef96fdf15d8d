/*
 * Builds the update area's callbacks around shared dependencies and chains them into the shell's
 * subsystems. wire_updates makes one updater builder and one window factory and copies both into
 * the splash flow and the update commands, so the two work on the same startup flags. add_updates
 * then wraps the manage and bind_commands hooks already held and puts its own in place of the two
 * splash hooks.
 */
#include "app/update/wiring.h"

#include "app/update/bind_update_commands.h"
#include "app/update/http_transport.h"
#include "app/update/shell_update_windows.h"
#include "app/update/splash_flow.h"
#include "core/build_info.h"

namespace brelk::app {

UpdateWiring wire_updates(std::shared_ptr<StartupFlags> flags, rt::Executor executor,
                          bool launched_minimized) {
  auto transports = http_transports(executor);
  auto build = make_updater_builder(build::kVersion, transports);
  // Captures the flags by value, so the factory stays usable after wire_updates returns; a call
  // makes a new window object around the app it is given.
  auto windows = [flags](shell::AppHandle& app) -> std::unique_ptr<UpdateWindows> {
    return std::make_unique<ShellUpdateWindows>(app, flags);
  };

  UpdateWiring wiring;
  wiring.slot = std::make_shared<UpdateSlot>();
  SplashDeps splash{flags, executor, build, windows, launched_minimized, nullptr};
  wiring.show_splash = [splash](shell::AppHandle& app, bool check_updates) {
    show_splash(app, check_updates, splash);
  };
  wiring.finish_splash = [flags, launched_minimized](shell::AppHandle& app) {
    finish_splash(app, *flags, launched_minimized);
  };
  UpdateCommandDeps deps{build, build::kVersion, windows, std::make_shared<autostart::XdgStore>()};
  wiring.bind_commands = [deps](commands::CommandTable& table) { return bind_update_commands(table, deps); };
  return wiring;
}

void add_updates(const ShellServices& services, Subsystems& subsystems) {
  auto wiring = wire_updates(services.flags, services.executor, services.launched_minimized);
  // The old hook is moved into the closure before the assignment replaces it, so it still runs,
  // ahead of the slot's registration.
  subsystems.manage = [before = std::move(subsystems.manage),
                       slot = wiring.slot](commands::ManagedObjects& objects) {
    if (before) {
      before(objects);
    }
    objects.manage(slot);
  };
  subsystems.bind_commands = [before = std::move(subsystems.bind_commands),
                              bind = wiring.bind_commands](commands::CommandTable& table) -> Result<void> {
    if (before) {
      // An earlier failure is returned as it is, and the update commands are then not bound.
      if (auto bound = before(table); !bound) {
        return bound;
      }
    }
    return bind(table);
  };
  subsystems.setup.show_splash = std::move(wiring.show_splash);
  subsystems.finish_splash = std::move(wiring.finish_splash);
}

}  // namespace brelk::app
