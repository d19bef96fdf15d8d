#include "app/shell/window_events.h"

#include <cstdio>

namespace brelk::app {
namespace {

std::optional<StateView> current_state(const ExitSteps& steps) {
  return steps.try_state ? steps.try_state() : std::optional<StateView>(StateView{});
}

void write_line(const ExitSteps& steps, std::string_view line) {
  if (steps.write_error_line) {
    steps.write_error_line(line);
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace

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
                     const ExitSteps& steps) {
  if (event == shell::WindowEvent::close_requested) {
    auto state = current_state(steps);
    if (!state || state->in_call) {
      write_line(steps, "brelk: window closed during a call — UI unloaded, voice continues");
    }
    if (label == "main") {
      bool stays = steps.tell_tray_once ? steps.tell_tray_once(app) : stays_in_tray(current_state(steps));
      if (stays) {
        write_line(steps, "brelk: window closed — Brelk stays in the tray");
      }
    }
    return;
  }
  // Destroyed: release what the window watched once the event has been handled.
  app.post([label, &steps] {
    std::size_t stopped = steps.stop_window_streams ? steps.stop_window_streams(label) : 0;
    if (steps.stop_window_camera_previews) {
      steps.stop_window_camera_previews(label);
    }
    if (stopped > 0) {
      write_line(steps, "brelk: window " + label + " closed — " + std::to_string(stopped) +
                            " stream view(s) stopped");
    }
  });
}

bool on_run_event(shell::AppHandle& app, std::optional<int> code, const ExitSteps& steps) {
  if (code) {
    return false;
  }
  auto state = current_state(steps);
  bool prevented = exit_prevented(code, state);
  if (prevented && !state) {
    app.post_after(kBusyExitRecheck, [&app] { app.request_exit(); });
  }
  return prevented;
}

}  // namespace brelk::app
