/*
 * Ties the application state to the shell. The constructor packs what the tray items need into one
 * shared set, and most methods forward to free functions with the state handle, the startup flags
 * or the join-link slot. The two steps that write the state here run a small coroutine through
 * `block_on`, so the new value is in place when they return.
 */
#include "app/states/state_area.h"

#include "app/shell/window_events.h"
#include "app/shell/windows.h"
#include "app/states/shell_tray.h"
#include "app/states/state_commands.h"
#include "base/runtime/block_on.h"
#include "core/state/notify_prefs_file.h"

namespace brelk::app {

StateArea::StateArea(state::Brelk brelk, std::shared_ptr<StartupFlags> flags, rt::Executor executor,
                     state::Publisher& publisher, state::PeopleLink& people, CallExit& call_exit,
                     std::function<void(std::uint32_t)> set_ring_volume,
                     std::function<void(bool)> set_voice_sounds)
    : brelk_(std::move(brelk)),
      flags_(std::move(flags)),
      executor_(std::move(executor)),
      people_(people),
      set_ring_volume_(std::move(set_ring_volume)),
      set_voice_sounds_(std::move(set_voice_sounds)) {
  // Built from the members because the parameters `flags` and `set_voice_sounds` were already
  // moved from above. The lambda holds its own share of the flags and not `this`.
  tray_actions_ = std::make_shared<const TrayActions>(TrayActions{
      publisher, call_exit, [flags = flags_](shell::AppHandle& app) { focus_main_window(app, *flags); },
      std::make_shared<autostart::XdgStore>(), write_standard_error_line, set_voice_sounds_});
}

Result<void> StateArea::bind_commands(commands::CommandTable& table) {
  return bind_state_commands(
      table, StateCommandDeps{brelk_, people_, join_links_, set_ring_volume_, set_voice_sounds_});
}

void StateArea::load_prefs(shell::AppHandle& app) {
  // The lambda captures nothing: its arguments are moved into the coroutine frame, while captures
  // would stay in the lambda object.
  auto install = [](state::Brelk target, records::NotifyPrefs prefs,
                    std::shared_ptr<state::TaskbarBadge> badge) -> rt::Task<void> {
    auto state = co_await target->lock();
    state->prefs = std::move(prefs);
    state->badge = std::move(badge);
  };
  // The preferences are loaded while the arguments are built, so the state lock is not held during
  // the load.
  rt::block_on(executor_, install(brelk_, state::load_notify_prefs(), std::make_shared<ShellBadge>(app)),
               "load-prefs");
}

void StateArea::setup_tray(shell::AppHandle& app) {
  app::setup_tray(app, brelk_, executor_, tray_actions_);
}

void StateArea::store_open_room(std::string room) {
  auto store = [](state::Brelk target, std::string pending) -> rt::Task<void> {
    auto state = co_await target->lock();
    state->pending_open_room = std::move(pending);
  };
  rt::block_on(executor_, store(brelk_, std::move(room)), "open-room");
}

void StateArea::handle_join_link(shell::AppHandle& app, std::string link) {
  // The `app::` prefix is needed: the member of the same name hides the free function.
  app::handle_join_link(app, *join_links_, link,
                        [flags = flags_](shell::AppHandle& shell) { focus_main_window(shell, *flags); });
}

std::optional<StateView> StateArea::try_state() {
  return try_state_view(brelk_);
}

bool StateArea::tell_tray_once(shell::AppHandle& app) {
  return app::tell_tray_once(app, brelk_);
}

}  // namespace brelk::app
