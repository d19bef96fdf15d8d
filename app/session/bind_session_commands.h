#pragma once

#include <memory>

#include "app/commands/dispatcher.h"
#include "core/state/session_hooks.h"

namespace brelk::app {

// `brelk_conn_retry`.
Result<void> bind_session_commands(commands::CommandTable& table, state::Brelk brelk,
                                   state::Publisher& publisher);

}  // namespace brelk::app
