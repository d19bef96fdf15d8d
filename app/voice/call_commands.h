#pragma once

#include "app/commands/dispatcher.h"
#include "core/state/app_state.h"

namespace brelk::app {

// `brelk_net`: the current call's connection figures (null outside a call), from the last statistics the
// voice watcher stored.
Result<void> bind_call_commands(commands::CommandTable& table, state::Brelk brelk);

}  // namespace brelk::app
