#pragma once

#include "app/shell/startup_flags.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

// The one way the main window becomes visible; the first call in the process applies the saved
// size, position and maximized state.
void bring_window_to_front(shell::AppHandle& app, StartupFlags& flags, std::string_view label);

// Brings the main window to the front, building it again from its configuration when it was
// closed (the saved geometry is then applied again).
void focus_main_window(shell::AppHandle& app, StartupFlags& flags);

}  // namespace brelk::app
