#include "app/commands/command_spec.h"

#include "app/commands/args/account_args.h"
#include "app/commands/args/media_args.h"
#include "app/commands/args/message_args.h"
#include "app/commands/args/notify_args.h"
#include "app/commands/args/people_args.h"
#include "app/commands/args/server_args.h"
#include "app/commands/args/shell_args.h"
#include "app/commands/args/video_args.h"
#include "app/commands/args/voice_args.h"

namespace brelk::commands {
namespace {

template <CommandRecord... R>
void append_rows(std::vector<CommandSpec>& specs, CommandList<R...>) {
  (specs.push_back(spec_of<R>()), ...);
}

std::vector<CommandSpec> build_specs() {
  std::vector<CommandSpec> specs;
  append_rows(specs, ShellCommandList{});
  append_rows(specs, MessageCommandList{});
  append_rows(specs, AccountCommandList{});
  append_rows(specs, ServerCommandList{});
  append_rows(specs, VoiceCommandList{});
  append_rows(specs, VideoCommandList{});
  append_rows(specs, MediaCommandList{});
  append_rows(specs, PeopleCommandList{});
  append_rows(specs, NotifyCommandList{});
  return specs;
}

}  // namespace

std::span<const CommandSpec> command_specs() {
  static const std::vector<CommandSpec> specs = build_specs();
  return specs;
}

}  // namespace brelk::commands
