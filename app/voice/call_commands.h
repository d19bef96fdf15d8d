#pragma once

#include "app/commands/dispatcher.h"
#include "base/runtime/clock.h"
#include "core/state/app_state.h"

namespace brelk::app {

// `brelk_net`: the current call's connection figures (null outside a call), from the last statistics the
// refresher stored.
Result<void> bind_call_commands(commands::CommandTable& table, state::Brelk brelk);

// Every 2 s while the user is in a call: collects the call's statistics and stores them with the ping and
// loss the snapshot shows. Runs until aborted.
rt::Task<void> refresh_call_stats(state::Brelk brelk, rt::Clock& clock);

}  // namespace brelk::app
