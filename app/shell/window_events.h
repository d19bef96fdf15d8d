#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
struct ExitSteps {
  // The state, or nothing when its lock is busy. Not set: the state does not exist yet and counts
  // as free with nothing in it.
  std::function<std::optional<StateView>()> try_state;
  // Shows the one-time tray notice when due; answers whether the program stays in the tray.
  std::function<bool(shell::AppHandle&)> tell_tray_once;
  // Stops the stream views / camera previews of a destroyed window; answers the stopped count.
  std::function<std::size_t(const std::string& label)> stop_window_streams;
  std::function<void(const std::string& label)> stop_window_camera_previews;
  // Writes one line to standard error.
  std::function<void(std::string_view line)> write_error_line;
};

// Whether an exit request is refused: one with a code never is; a code-less one (the last window
// closed) is when the state is busy, a call runs, or the tray keeps a signed-in user with
// closeToTray on.
bool exit_prevented(std::optional<int> code, const std::optional<StateView>& state);

// `tell_tray_once`'s answer without its notice: busy, or a tray with a call or a signed-in user
// who keeps closeToTray on.
bool stays_in_tray(const std::optional<StateView>& state);

void on_window_event(shell::AppHandle& app, const std::string& label, shell::WindowEvent event,
                     const ExitSteps& steps);

// The run event: true prevents the exit. An exit prevented only because the state was busy is asked
// for again a second later, so a process without windows does not linger once the state is free.
bool on_run_event(shell::AppHandle& app, std::optional<int> code, const ExitSteps& steps);

inline constexpr std::chrono::seconds kBusyExitRecheck{1};

}  // namespace brelk::app
