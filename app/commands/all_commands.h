#pragma once

// The command lists of every area, in table order: the one place that names them all.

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

// Calls `visit` with each area's `CommandList`, in table order.
template <class Visit>
void visit_command_lists(Visit&& visit) {
  visit(ShellCommandList{});
  visit(MessageCommandList{});
  visit(AccountCommandList{});
  visit(ServerCommandList{});
  visit(VoiceCommandList{});
  visit(VideoCommandList{});
  visit(MediaCommandList{});
  visit(PeopleCommandList{});
  visit(NotifyCommandList{});
}

}  // namespace brelk::commands
