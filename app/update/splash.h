#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/shell/startup_flags.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

inline constexpr std::string_view kSplashLabel = "splash";

// The splash window's configuration: "Brelk", 300 x 340 logical, frameless, transparent, fixed size.
shell::WindowConfig splash_window_config();

// Main thread. Shows and focuses the splash when it exists, otherwise builds it; a failure is logged
// and the start goes on without a splash.
void open_splash_window(shell::AppHandle& app);

// Any thread. brelk://splash {phase, version} to the splash window only.
void emit_splash(shell::AppHandle& app, std::string_view phase, std::optional<std::string> version);

// Main thread. Closes the splash window 300 ms from now, if it still exists then.
void close_splash_later(shell::AppHandle& app);

// Main thread. Brings the main window to the front (unless the program started hidden and the window was
// never shown), then sends "done" and closes the splash 300 ms later.
void finish_splash(shell::AppHandle& app, StartupFlags& flags, bool launched_minimized);

// Main thread. The finish rule: page ready, start-up connecting and no update running.
void apply_finish_rule(shell::AppHandle& app, StartupFlags& flags, bool launched_minimized);

// Main thread. Saves the window state when the main window was shown once; a failure is ignored.
void save_window_state_if_restored(shell::AppHandle& app, const StartupFlags& flags);

// Main thread. The splash of an install started from the page: marks the update as running, saves the
// window state, opens the splash and hides the main window.
void show_update_splash(shell::AppHandle& app, StartupFlags& flags);
// Main thread. Clears the mark, shows and focuses the main window, sends "done", closes the splash later.
void end_update_splash(shell::AppHandle& app, StartupFlags& flags);

// What the set-up hook does about the splash.
struct SplashStart {
  bool open_window = false;  // open the splash and run the start-up flow
  bool set_connecting = false;
  bool set_ui_ready = false;
  bool bring_main_to_front = false;
};
// Without --minimized and without BRELK_NO_SPLASH: the splash and its flow. Otherwise no splash, no
// start-up check, and with BRELK_NO_SPLASH the main window at once (unless started hidden).
SplashStart splash_start(bool launched_minimized, bool no_splash_env);

}  // namespace brelk::app
