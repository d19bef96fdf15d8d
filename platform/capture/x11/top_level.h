#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace brelk::capture::x11 {

// The children of the root window, bottom of the stack first.
std::vector<Window> top_level_windows(Display* display);

// The application's own window inside a window manager's frame: the first window at or below `frame`
// that carries WM_STATE; `frame` itself when none does (no window manager runs).
Window client_window(Display* display, Window frame);

// Whether `window` still exists.
bool window_exists(Display* display, Window window);

// Whether `window` exists, is a child of the root and is shown: what can be captured.
bool capturable_top_level(Display* display, Window window);

}  // namespace brelk::capture::x11
