/*
 * Builds the set of callbacks through which the shell drives the application state. The callbacks
 * share one state object, one join-link slot and one executor holder, which is empty at first.
 * runtime_started must run before load_prefs and setup_tray, because these two do nothing while
 * the holder is empty.
 */
#include "app/states/wiring.h"

#include "app/shell/windows.h"
#include "app/states/shell_tray.h"
#include "core/runtime/block_on.h"
#include "core/state/notify_prefs_file.h"

namespace brelk::app {

StateWiring wire_state(std::shared_ptr<StartupFlags> flags, StateCommandDeps deps) {
  StateWiring wiring;
  wiring.brelk = state::make_brelk();
  if (!deps.join_links) {
    deps.join_links = std::make_shared<JoinLinkSlot>();
  }
  // Taken before deps is moved into bind_commands below, so the commands and the link handler use
  // the same slot.
  wiring.join_links = deps.join_links;
  // Shared by pointer, so callbacks created now see the executor that arrives later.
  auto executor = std::make_shared<std::optional<rt::Executor>>();
  // Holds the flags by shared pointer, which keeps them alive for as long as a callback may focus
  // the window.
  auto focus = [flags](shell::AppHandle& app) { focus_main_window(app, *flags); };
  auto actions = std::make_shared<TrayActions>(TrayActions{focus, std::make_shared<autostart::XdgStore>()});

  wiring.runtime_started = [executor](rt::Executor runtime) { *executor = std::move(runtime); };
  wiring.manage = [brelk = wiring.brelk](commands::ManagedObjects& objects) { objects.manage(brelk); };
  wiring.bind_commands = [deps = std::move(deps)](commands::CommandTable& table) {
    return bind_state_commands(table, deps);
  };
  wiring.load_prefs = [brelk = wiring.brelk, executor](shell::AppHandle& app) {
    if (!*executor) {
      return;
    }
    // Captures nothing and takes its arguments by value, so the coroutine frame owns all it uses.
    auto install = [](state::Brelk target, records::NotifyPrefs prefs,
                      std::shared_ptr<state::TaskbarBadge> badge) -> rt::Task<void> {
      auto state = co_await target->lock();
      state->prefs = std::move(prefs);
      state->badge = std::move(badge);
    };
    // Blocks until the preferences and the badge are in the state, so steps after this one find
    // them there.
    rt::block_on(**executor, install(brelk, state::load_notify_prefs(), std::make_shared<ShellBadge>(app)),
                 "load-prefs");
  };
  wiring.setup_tray = [brelk = wiring.brelk, executor, actions](shell::AppHandle& app) {
    if (*executor) {
      setup_tray(app, brelk, **executor, actions);
    }
  };
  wiring.handle_join_link = [slot = wiring.join_links, focus](shell::AppHandle& app, std::string link) {
    handle_join_link(app, *slot, link, focus);
  };
  wiring.try_state = [brelk = wiring.brelk] { return try_state_view(brelk); };
  wiring.tell_tray_once = [brelk = wiring.brelk](shell::AppHandle& app) {
    return tell_tray_once(app, brelk);
  };
  return wiring;
}

}  // namespace brelk::app
