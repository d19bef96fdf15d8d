#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/records/update_events.h"
#include "core/update/failure.h"
#include "core/update/transport.h"

namespace brelk::app {

// What an update does to the windows and the process, so the flows run against a fake in tests. The
// shell posts the window operations to its main thread; failed emissions are ignored there.
class UpdateWindows {
 public:
  virtual ~UpdateWindows() = default;
  // Marks an update as running, saves the window state when the main window was shown, opens the
  // splash and hides the main window.
  virtual void show_update_splash() = 0;
  // Clears the running mark, shows and focuses the main window, sends "done", closes the splash later.
  virtual void end_update_splash() = 0;
  // brelk://splash to the splash window.
  virtual void emit_splash(std::string_view phase, std::optional<std::string> version) = 0;
  // brelk://update-progress to every window.
  virtual void emit_progress(const records::UpdateProgress& progress) = 0;
  // Saves size, position and maximized state when the main window has been shown once.
  virtual void save_window_state_if_restored() = 0;
  virtual brelk::update::Task<void> wait(std::chrono::milliseconds delay) = 0;
  // Ends the process and starts the program again; a returned failure means it could not.
  virtual brelk::update::Outcome<void> restart() = 0;
  virtual void write_stderr(std::string_view text) = 0;
};

}  // namespace brelk::app
