#pragma once

#include <functional>
#include <memory>

#include "app/commands/dispatcher.h"
#include "app/commands/frame_mailbox.h"
#include "app/shell/second_instance.h"
#include "app/shell/setup.h"
#include "app/shell/startup_flags.h"
#include "app/shell/window_events.h"
#include "app/start_up.h"
#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "platform/shell/asset_table.h"

namespace brelk::app {

// What the program brings to the shell it runs in; each part is required.
class ShellParts {
 public:
  virtual ~ShellParts() = default;
  // The process-wide start-up flags, shared with the program's own steps.
  virtual std::shared_ptr<StartupFlags> flags() = 0;
  // Binds the program's commands beside the shell's own.
  virtual Result<void> bind_commands(commands::CommandTable& table) = 0;
  // The frame mailboxes the page polls, shared by the frame commands and the program's producers.
  virtual std::shared_ptr<commands::FrameMailboxes> frame_mailboxes() = 0;
  virtual SetupSteps& setup_steps() = 0;
  virtual ExitSteps& exit_steps() = 0;
  virtual void handle_join_link(shell::AppHandle& app, std::string link) = 0;
  // Ends the splash and shows the main window, for `brelk_ui_ready`.
  virtual void finish_splash(shell::AppHandle& app) = 0;
};

// Binds every command the running application answers: the shell's own, the frame commands and the
// program's.
Result<void> bind_application_commands(commands::CommandTable& table, const StartUp& start,
                                       ShellParts& parts);

// Assembles the shell (context built on an 8 MiB-stack thread, dispatcher, set-up hook, window and
// run events, single instance) around the program's parts and runs the event loop on this thread, with
// asynchronous commands on `executor`; answers the exit code.
Result<int> run_application(const StartUp& start, const shell::AssetTable& assets, rt::Executor executor,
                            ShellParts& parts);

}  // namespace brelk::app
