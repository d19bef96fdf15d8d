#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/dispatcher.h"
#include "app/commands/frame_mailbox.h"
#include "app/shell/startup_flags.h"
#include "base/own/shared.h"
#include "platform/os/launcher.h"

namespace brelk::commands {

// A link the browser may be given: "http://" or "https://" (exact, lower case), at most 4,095
// bytes, no white space and no control character.
bool is_supported_link(std::string_view url);

// The body of `brelk_open`: `url` wins over `reveal`.
Result<void> open_or_reveal(const std::optional<std::string>& url, const std::optional<std::string>& reveal,
                            os::Launcher& launcher);

struct ShellCommandDeps {
  std::function<std::filesystem::path()> log_file_path;
  Shared<os::Launcher> launcher;
  Shared<app::StartupFlags> flags;
  // Ends the splash and shows the main window (the start-up flow's own step).
  std::function<void(shell::AppHandle&)> finish_splash;
};

// `brelk_log_path`, `brelk_ui_ready`, `brelk_open`.
Result<void> bind_shell_commands(CommandTable& table, ShellCommandDeps deps);

// `brelk_frame`, `brelk_frame_close`.
Result<void> bind_frame_commands(CommandTable& table, std::shared_ptr<FrameMailboxes> mailboxes,
                                 rt::Clock& clock = rt::real_clock());

}  // namespace brelk::commands
