/*
 * Asks the X server for the cursor's picture and for a window's place on the root window, each
 * under its own ErrorTrap, so that a refused request ends in an empty result.
 */
#include "platform/capture/x11/cursor_reader.h"

#include <X11/extensions/Xfixes.h>

#include "platform/capture/x11/display.h"

namespace brelk::capture::x11 {

std::optional<CursorPicture> read_cursor(Display* display) {
  int event_base = 0;
  int error_base = 0;
  if (!XFixesQueryExtension(display, &event_base, &error_base)) {
    return std::nullopt;
  }
  ErrorTrap trap(display);
  XPtr<XFixesCursorImage> image(XFixesGetCursorImage(display));
  if (!image || trap.sync()) {
    return std::nullopt;
  }
  // The server reports where the hotspot is; taking its offset away gives the picture's top-left
  // corner. A pointer at x 100 with xhot 4 starts at 96.
  CursorPicture cursor{.x = image->x - image->xhot,
                       .y = image->y - image->yhot,
                       .width = image->width,
                       .height = image->height,
                       .argb = {}};
  // Xlib hands 32-bit pixels in longs.
  cursor.argb.reserve(std::size_t{cursor.width} * cursor.height);
  // Each long is narrowed by itself, since copying the array as bytes would mix in padding where
  // long has 64 bits.
  for (std::size_t i = 0; i < std::size_t{cursor.width} * cursor.height; ++i) {
    cursor.argb.push_back(static_cast<std::uint32_t>(image->pixels[i]));
  }
  return cursor;
}

std::optional<std::pair<int, int>> window_origin(Display* display, Window window) {
  ErrorTrap trap(display);
  int x = 0;
  int y = 0;
  Window child = None;
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) ||
      trap.sync()) {
    return std::nullopt;
  }
  return std::pair{x, y};
}

}  // namespace brelk::capture::x11
