#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/window_streams.h"
#include "platform/shell/app_handle.h"
#include "platform/shell/shell.h"

namespace brelk::app {

// What the close and exit rules read of the application state, taken with a try-lock.
struct StateView {
  bool tray = false;
  bool signed_in = false;  // a Matrix client exists
  bool in_call = false;    // a voice session exists
  bool close_to_tray = false;
};

// The parts of the rules that belong to other subsystems.
class ExitSteps {
 public:
  virtual ~ExitSteps() = default;
  // The state, or nothing when its lock is busy.
  virtual std::optional<StateView> try_state() = 0;
  // Shows the one-time tray notice when due; answers whether the program stays in the tray.
  virtual bool tell_tray_once(shell::AppHandle& app) = 0;
  // What a destroyed window watched: its stream views and its camera previews.
  virtual WindowStreams& window_streams() = 0;
  virtual void stop_window_camera_previews(const std::string& label) = 0;
  // Writes one line to standard error.
  virtual void write_error_line(std::string_view line) = 0;
};

// Writes the line to standard error.
void write_standard_error_line(std::string_view line);

// Whether an exit request is refused: one with a code never is; a code-less one (the last window
// closed) is when the state is busy, a call runs, or the tray keeps a signed-in user with
// closeToTray on.
bool exit_prevented(std::optional<int> code, const std::optional<StateView>& state);

// `tell_tray_once`'s answer without its notice: busy, or a tray with a call or a signed-in user
// who keeps closeToTray on.
bool stays_in_tray(const std::optional<StateView>& state);

void on_window_event(shell::AppHandle& app, const std::string& label, shell::WindowEvent event,
                     ExitSteps& steps);

// The run event: true prevents the exit. An exit prevented only because the state was busy is asked
// for again a second later, so a process without windows does not linger once the state is free.
bool on_run_event(shell::AppHandle& app, std::optional<int> code, ExitSteps& steps);

inline constexpr std::chrono::seconds kBusyExitRecheck{1};

}  // namespace brelk::app
