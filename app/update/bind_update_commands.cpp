/*
 * Connects the update and autostart commands to the command table and makes the builder for
 * updaters. The check and install handlers are coroutines that work on the same update slot, while
 * the two autostart handlers answer at once from the same store. The builder fixes the version,
 * transports and install folder once and leaves the proxy choice to each call.
 */
#include "app/update/bind_update_commands.h"

#include "app/commands/args/shell_args.h"
#include "app/update/update_commands.h"
#include "core/update/archive_installer.h"

namespace brelk::app {

using commands::AutostartArgs;
using commands::CallContext;
using commands::StartupArgs;
using commands::UpdateCheckArgs;
using commands::UpdateInstallArgs;

Result<void> bind_update_commands(commands::CommandTable& table, UpdateCommandDeps deps) {
  // One copy serves all four handlers and lives as long as any of them.
  auto shared = std::make_shared<UpdateCommandDeps>(std::move(deps));
  return commands::all_bound({
      table.bind<UpdateCheckArgs>(
          [shared](CallContext, UpdateCheckArgs) -> boost::asio::awaitable<Result<update::CheckAnswer>> {
            co_return co_await brelk_update_check(*shared->slot, shared->build, shared->current_version);
          }),
      table.bind<UpdateInstallArgs>(
          [shared](CallContext context, UpdateInstallArgs args) -> boost::asio::awaitable<Result<void>> {
            // The window side is built from the application handle, so a call without one ends
            // here, before the slot is touched.
            if (!context.app) {
              co_return fail("the update install needs the application");
            }
            // Owned by the coroutine frame, so the reference passed on stays valid until the
            // install ends. A missing factory and a factory that returns null lead to the same
            // error.
            auto windows = shared->windows ? shared->windows(*context.app) : nullptr;
            if (!windows) {
              co_return fail("the update windows are not available");
            }
            co_return co_await brelk_update_install(*shared->slot, shared->build, args.verify_only, *windows);
          }),
      table.bind<StartupArgs>(
          [shared](const CallContext&, StartupArgs args) -> Result<commands::StartupChoice> {
            // The arguments go on undecided, and the answer reports the state that comes back, not
            // the one asked for.
            auto state = autostart::startup_command(*shared->autostart, args.enable, args.minimized);
            if (!state) {
              return fail(state.error());
            }
            return commands::StartupChoice{.enabled = state->enabled, .minimized = state->minimized};
          }),
      table.bind<AutostartArgs>([shared](const CallContext&, AutostartArgs args) -> Result<bool> {
        return autostart::autostart_command(*shared->autostart, args.enable);
      }),
  });
}

update::UpdaterBuilder make_updater_builder(std::string current_version,
                                            update::TransportFactory transports) {
  auto exe = autostart::current_executable();
  std::shared_ptr<update::Installer> installer;
  // For /opt/app/brelk the folder is /opt/app. If the path cannot be found the installer stays
  // null and is passed on as null.
  if (exe) {
    installer = std::make_shared<update::ArchiveInstaller>(exe->parent_path());
  }
  // The builder may be called many times; the updaters it builds share this one installer.
  return [current_version = std::move(current_version), transports = std::move(transports),
          installer](bool proxies_off) {
    return update::build_updater(update::UpdaterSettings{}, current_version, transports, installer,
                                 proxies_off);
  };
}

}  // namespace brelk::app
