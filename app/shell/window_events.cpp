/*
 * Decides what closing a window and asking to exit lead to, from a snapshot of the application
 * state. An empty snapshot means the state was busy and counts as a reason to keep running. A
 * close request only writes notices, while a destroyed window has its streams and previews
 * released in a posted task. An exit request without a code may be refused.
 */
#include "app/shell/window_events.h"

#include <cstdio>

namespace brelk::app {
namespace {}  // namespace

void write_standard_error_line(std::string_view line) {
  // The view need not end in a null character, so its length is passed along.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

bool exit_prevented(std::optional<int> code, const std::optional<StateView>& state) {
  if (code) {
    return false;
  }
  if (!state) {
    return true;  // busy: when in doubt keep running
  }
  return state->in_call || (state->tray && state->signed_in && state->close_to_tray);
}

bool stays_in_tray(const std::optional<StateView>& state) {
  if (!state) {
    return true;
  }
  return state->tray && (state->in_call || (state->signed_in && state->close_to_tray));
}

void on_window_event(shell::AppHandle& app, const std::string& label, shell::WindowEvent event,
                     ExitSteps& steps) {
  if (event == shell::WindowEvent::close_requested) {
    auto state = steps.try_state();
    if (!state || state->in_call) {
      steps.write_error_line("brelk: window closed during a call — UI unloaded, voice continues");
    }
    if (label == "main" && steps.tell_tray_once(app)) {
      steps.write_error_line("brelk: window closed — Brelk stays in the tray");
    }
    return;
  }
  // Destroyed: release what the window watched once the event has been handled.
  app.post([label, &steps] {
    // The label was copied for this task; the steps are held by reference and must outlive it.
    std::size_t stopped = steps.window_streams().stop_window_streams(label);
    steps.stop_window_camera_previews(label);
    if (stopped > 0) {
      steps.write_error_line("brelk: window " + label + " closed — " + std::to_string(stopped) +
                             " stream view(s) stopped");
    }
  });
}

bool on_run_event(shell::AppHandle& app, std::optional<int> code, ExitSteps& steps) {
  if (code) {
    return false;
  }
  auto state = steps.try_state();
  bool prevented = exit_prevented(code, state);
  // A refusal for a call or the tray is not retried.
  if (prevented && !state) {
    app.post_after(kBusyExitRecheck, [&app] { app.request_exit(); });
  }
  return prevented;
}

}  // namespace brelk::app
