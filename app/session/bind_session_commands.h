#pragma once

#include <memory>

#include "app/commands/dispatcher.h"
#include "core/state/session_hooks.h"

namespace brelk::app {

// `brelk_conn_retry`; the state comes from the managed objects.
Result<void> bind_session_commands(commands::CommandTable& table, state::Publisher& publisher);

}  // namespace brelk::app
