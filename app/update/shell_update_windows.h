#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app/shell/startup_flags.h"
#include "app/update/splash.h"
#include "app/update/update_windows.h"
#include "base/runtime/clock.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

// The install's window operations on the running shell: window changes are posted to the main thread,
// events are sent from the calling thread, the restart replaces the process.
class ShellUpdateWindows final : public UpdateWindows {
 public:
  // `program`: the path the program was started from, which the restart runs again.
  ShellUpdateWindows(shell::AppHandle& app, std::shared_ptr<StartupFlags> flags,
                     std::optional<std::filesystem::path> program, rt::Clock& clock = rt::real_clock())
      : app_(app), flags_(std::move(flags)), program_(std::move(program)), clock_(clock) {}

  void show_update_splash() override;
  void end_update_splash() override;
  void emit_splash(std::string_view phase, std::optional<std::string> version) override;
  void emit_progress(const records::UpdateProgress& progress) override;
  void save_window_state_if_restored() override;
  update::Task<void> wait(std::chrono::milliseconds delay) override;
  update::Outcome<void> restart() override;
  void write_stderr(std::string_view text) override;

 private:
  shell::AppHandle& app_;
  std::shared_ptr<StartupFlags> flags_;
  std::optional<std::filesystem::path> program_;
  rt::Clock& clock_;
};

}  // namespace brelk::app
