#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/commands/dispatcher.h"
#include "app/shell/second_instance.h"
#include "app/shell/startup_flags.h"
#include "app/shell/window_events.h"
#include "app/states/main_window.h"
#include "app/states/state_commands.h"
#include "core/runtime/executor.h"
#include "core/state/app_state.h"

namespace brelk::app {

// What the application state plugs into the shell: the managed state, its commands, the set-up steps
// that load the preferences and create the tray, the join-link handling and the close rules.
struct StateWiring {
  state::Brelk brelk;
  std::shared_ptr<JoinLinkSlot> join_links;
  std::function<void(rt::Executor)> runtime_started;
  std::function<void(commands::ManagedObjects&)> manage;
  std::function<Result<void>(commands::CommandTable&)> bind_commands;
  // Set-up steps (main thread; they wait for the state lock on the runtime).
  std::function<void(shell::AppHandle&)> load_prefs;
  std::function<void(shell::AppHandle&)> setup_tray;
  JoinLinkHandler handle_join_link;
  // Close and exit rules.
  std::function<std::optional<StateView>()> try_state;
  std::function<bool(shell::AppHandle&)> tell_tray_once;
};

// `deps` carries what other subsystems plug in (outbox delivery, ring volume); the join-link slot is
// made here when it holds none.
StateWiring wire_state(std::shared_ptr<StartupFlags> flags, StateCommandDeps deps = {});

}  // namespace brelk::app
