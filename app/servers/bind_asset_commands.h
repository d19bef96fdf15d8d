#pragma once

#include "app/commands/dispatcher.h"
#include "app/servers/bind_server_commands.h"

namespace brelk::app {

// The server's emoji, stickers and soundboard sounds: uploads as raw bodies, removals by key.
Result<void> bind_asset_commands(commands::CommandTable& table, ServerCommandDeps deps);

// A sticker side from its header: a decimal number with an optional "+", else 256.
std::uint64_t header_dimension(std::string_view decoded);

}  // namespace brelk::app
