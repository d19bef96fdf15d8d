/*
 * Wires the update area together: the splash flow and the commands get the same start-up flags and
 * updater builder, and the commands also get the slot for a pending update. The constructors fill
 * two dependency bundles, and the methods pass them on to free functions that do the work.
 */
#include "app/update/update_area.h"

#include <string>

#include "app/update/http_transport.h"
#include "app/update/shell_update_windows.h"
#include "base/build_info.h"
#include "platform/os/autostart/autostart.h"

namespace brelk::app {
namespace {

// The program's path is taken at start: an install replaces the folder the running file was in.
std::function<std::unique_ptr<UpdateWindows>(shell::AppHandle&)> shell_windows(
    std::shared_ptr<StartupFlags> flags) {
  // The path is read while the lambda is being created, not when it is called. The captured flags
  // pointer keeps the flags alive as long as the factory.
  return [flags, program = autostart::current_executable()](
             shell::AppHandle& app) -> std::unique_ptr<UpdateWindows> {
    return std::make_unique<ShellUpdateWindows>(app, flags, program);
  };
}

}  // namespace

UpdateArea::UpdateArea(Shared<StartupFlags> flags, rt::Executor executor, bool launched_minimized,
                       rt::Clock& clock)
    : UpdateArea(flags, executor, launched_minimized, clock,
                 make_updater_builder(build::kVersion, http_transports(executor))) {}

UpdateArea::UpdateArea(Shared<StartupFlags> flags, rt::Executor executor, bool launched_minimized,
                       rt::Clock& clock, const update::UpdaterBuilder& build)
    : flags_(std::move(flags)),
      launched_minimized_(launched_minimized),
      slot_(std::make_shared<UpdateSlot>()),
      splash_{.flags = flags_,
              .executor = executor,
              .build = build,
              .windows = shell_windows(flags_),
              .launched_minimized = launched_minimized_,
              .clock = clock},
      commands_{.slot = slot_,
                .build = build,
                .current_version = std::string(build::kVersion),
                .windows = shell_windows(flags_),
                .autostart = std::make_shared<autostart::XdgStore>()} {}

void UpdateArea::show_splash(shell::AppHandle& app, bool check_updates) {
  // The namespace is needed, because the plain name would find this member function.
  app::show_splash(app, check_updates, splash_);
}

void UpdateArea::finish_splash(shell::AppHandle& app) {
  app::finish_splash(app, *flags_, launched_minimized_);
}

Result<void> UpdateArea::bind_commands(commands::CommandTable& table) {
  return bind_update_commands(table, commands_);
}

}  // namespace brelk::app
