/*
 * Builds the command rows once, on the first call, by folding over the record types of each
 * command list; later calls return a view of the same vector.
 */
#include "app/commands/command_spec.h"

#include "app/commands/all_commands.h"

namespace brelk::commands {
namespace {

template <CommandRecord... R>
void append_rows(std::vector<CommandSpec>& specs, CommandList<R...>) {
  (specs.push_back(spec_of<R>()), ...);
}

std::vector<CommandSpec> build_specs() {
  std::vector<CommandSpec> specs;
  visit_command_lists([&](auto list) { append_rows(specs, list); });
  return specs;
}

}  // namespace

std::span<const CommandSpec> command_specs() {
  static const std::vector<CommandSpec> specs = build_specs();
  return specs;
}

}  // namespace brelk::commands
