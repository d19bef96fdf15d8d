/*
 * Carries out the window side of an install for code that may run off the main thread. Window
 * changes are queued to the main thread, while the running mark and the events take effect from
 * the calling thread.
 */
#include "app/update/shell_update_windows.h"

#include <cstdio>

#include "core/update/archive_installer.h"

namespace brelk::app {

void ShellUpdateWindows::show_update_splash() {
  // The running mark is set at once so the start-up rule cannot close the splash meanwhile.
  flags_->update_in_progress = true;
  // The task holds the handle by reference and shares the flags, so it does not depend on this
  // object still existing when it runs.
  app_.post([&app = app_, flags = flags_] { app::show_update_splash(app, *flags); });
}

void ShellUpdateWindows::end_update_splash() {
  // The queued call clears the mark again, because a show_update_splash task still waiting in the
  // queue would set it after this line.
  flags_->update_in_progress = false;
  app_.post([&app = app_, flags = flags_] { app::end_update_splash(app, *flags); });
}

void ShellUpdateWindows::emit_splash(std::string_view phase, std::optional<std::string> version) {
  app::emit_splash(app_, phase, std::move(version));
}

void ShellUpdateWindows::emit_progress(const records::UpdateProgress& progress) {
  records::emit_event<records::UpdateProgressEvent>(app_, progress);
}

void ShellUpdateWindows::save_window_state_if_restored() {
  app_.post([&app = app_, flags = flags_] { app::save_window_state_if_restored(app, *flags); });
}

update::Task<void> ShellUpdateWindows::wait(std::chrono::milliseconds delay) {
  co_await clock_.sleep_for(delay);
}

update::Outcome<void> ShellUpdateWindows::restart() {
  if (!program_) {
    return std::unexpected(update::Failure{update::FailureKind::io, "cannot find the running program"});
  }
  // Every return from this function is a failure, since a successful restart replaces the process.
  return std::unexpected(update::restart_program(*program_));
}

void ShellUpdateWindows::write_stderr(std::string_view text) {
  // The view need not end in a null, so its length is passed explicitly.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace brelk::app
