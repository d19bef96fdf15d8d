#pragma once

#include <X11/Xlib.h>

#include <optional>

#include "platform/capture/cursor.h"

namespace brelk::capture::x11 {

// The cursor as the server shows it now; nothing without XFixes.
std::optional<CursorPicture> read_cursor(Display* display);

// Where a window's top-left corner lies on the desktop.
std::optional<std::pair<int, int>> window_origin(Display* display, Window window);

}  // namespace brelk::capture::x11
