#include "app/update/wiring.h"

#include "app/update/bind_update_commands.h"
#include "app/update/http_transport.h"
#include "app/update/shell_update_windows.h"
#include "app/update/splash_flow.h"
#include "core/build_info.h"

namespace brelk::app {

UpdateWiring wire_updates(std::shared_ptr<StartupFlags> flags, rt::Executor executor, bool launched_minimized,
                          WindowHooks hooks) {
  auto transports = http_transports(executor);
  auto build = make_updater_builder(build::kVersion, transports);
  auto windows = [flags, hooks](shell::AppHandle& app) -> std::unique_ptr<UpdateWindows> {
    return std::make_unique<ShellUpdateWindows>(app, flags, hooks);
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

}  // namespace brelk::app
