#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/commands/dispatcher.h"
#include "app/shell/startup_flags.h"
#include "app/shell/window_events.h"
#include "app/states/main_window.h"
#include "app/states/tray_actions.h"
#include "base/runtime/executor.h"
#include "core/state/app_state.h"
#include "core/state/session_hooks.h"

namespace brelk::app {

// The application state's part of the program: the state, its commands, the set-up
// steps that load the preferences, create the tray and keep an open-room request, the join-link handling
// and what the close and exit rules read.
class StateArea {
 public:
  // `set_ring_volume` hands a changed ring volume (at most 100) to the audio engine, `set_voice_sounds`
  // whether its tones and chimes may play (voice sounds on, do-not-disturb off).
  // `people` records a changed invite policy for the signed-in account; `call_exit` is how the tray
  // hangs up.
  StateArea(state::Brelk brelk, std::shared_ptr<StartupFlags> flags, rt::Executor executor,
            state::Publisher& publisher, state::PeopleLink& people, CallExit& call_exit,
            std::function<void(std::uint32_t)> set_ring_volume, std::function<void(bool)> set_voice_sounds);

  // `brelk_core_prefs`, `brelk_get_notify_prefs` and `brelk_take_join_link`.
  Result<void> bind_commands(commands::CommandTable& table);

  // Set-up steps (main thread; they wait for the state lock on the runtime).
  void load_prefs(shell::AppHandle& app);
  void setup_tray(shell::AppHandle& app);
  void store_open_room(std::string room);
  void handle_join_link(shell::AppHandle& app, std::string link);

  // Close and exit rules (main thread; they only try the lock).
  std::optional<StateView> try_state();
  bool tell_tray_once(shell::AppHandle& app);

 private:
  state::Brelk brelk_;
  std::shared_ptr<StartupFlags> flags_;
  rt::Executor executor_;
  state::PeopleLink& people_;
  std::shared_ptr<JoinLinkSlot> join_links_ = std::make_shared<JoinLinkSlot>();
  std::shared_ptr<const TrayActions> tray_actions_;
  std::function<void(std::uint32_t)> set_ring_volume_;
  std::function<void(bool)> set_voice_sounds_;
};

}  // namespace brelk::app
