#pragma once

#include <span>
#include <string>

#include "app/commands/command_spec.h"

namespace brelk::commands {

// The table as the page's tests read it: a JSON array holding per command its name, mode, body,
// answer and keys (name, optional, type), in table order, one command a line so that a change
// reads as a change of its commands.
std::string command_table_text(std::span<const CommandSpec> specs);

}  // namespace brelk::commands
