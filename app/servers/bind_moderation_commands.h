#pragma once

#include "app/commands/dispatcher.h"
#include "app/servers/bind_server_commands.h"

namespace brelk::app {

// Bans, kicks, time-outs, member levels and the server's custom roles.
Result<void> bind_moderation_commands(commands::CommandTable& table, ServerCommandDeps deps);

}  // namespace brelk::app
