/*
 * Reads and changes where windows are and how large, and keeps the main window's geometry between
 * runs. The geometry written by save_window_state_of is collected elsewhere, in on_configure, and
 * restore_window_state applies it again through the matching GTK calls. Sizes passed in are
 * logical pixels, while monitor_of and outer_size report sizes multiplied by the scale factor. A
 * label without a window gives an empty optional or an error, or is ignored when restoring.
 */
#include <cmath>

#include "base/log/log.h"
#include "platform/shell/shell_gtk.h"

namespace brelk::shell {

void GtkShell::restore_window_state(std::string_view label) {
  auto* record = find(label);
  auto dir = config_dir();
  if (record == nullptr || !dir) {
    return;
  }
  auto saved = load_window_state(*dir / std::string(kWindowStateFile), label);
  if (!saved) {
    return;
  }
  // Position and size are set before maximizing, so that they are what the window returns to when
  // it is unmaximized.
  gtk_window_move(GTK_WINDOW(record->window), saved->x, saved->y);
  // A zero or negative size is not applied; the window then keeps the size it was created with.
  if (saved->width > 0 && saved->height > 0) {
    gtk_window_resize(GTK_WINDOW(record->window), saved->width, saved->height);
  }
  if (saved->maximized) {
    gtk_window_maximize(GTK_WINDOW(record->window));
  }
}

GdkMonitor* GtkShell::monitor_at(const WindowRecord& record) {
  // The GDK window is null until the widget is realized, and no monitor can be looked up from it
  // before then.
  GdkWindow* gdk_window = gtk_widget_get_window(record.window);
  GdkDisplay* display = gtk_widget_get_display(record.window);
  return gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window)
                               : gdk_display_get_primary_monitor(display);
}

std::optional<MonitorInfo> GtkShell::monitor_of(std::string_view label) {
  auto* record = find(label);
  if (record == nullptr) {
    return std::nullopt;
  }
  GdkMonitor* monitor = monitor_at(*record);
  if (monitor == nullptr) {
    return std::nullopt;
  }
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // GDK reports the area in logical pixels: 1920x1080 at scale 2 is returned as 3840x2160.
  double scale = gdk_monitor_get_scale_factor(monitor);
  return MonitorInfo{area.width * scale, area.height * scale, scale};
}

Result<void> GtkShell::set_min_size(std::string_view label, Size logical) {
  auto* record = find(label);
  if (record == nullptr) {
    return fail("no window " + std::string(label));
  }
  GdkGeometry hints{};
  // Rounded to the nearest whole pixel, halves away from zero: 400.5 becomes 401.
  hints.min_width = static_cast<int>(std::lround(logical.width));
  hints.min_height = static_cast<int>(std::lround(logical.height));
  gtk_window_set_geometry_hints(GTK_WINDOW(record->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  return {};
}

std::optional<bool> GtkShell::is_maximized(std::string_view label) {
  auto* record = find(label);
  if (record == nullptr) {
    return std::nullopt;
  }
  // Asks GTK directly, not the record's `maximized` flag, which follows the window-state event.
  return gtk_window_is_maximized(GTK_WINDOW(record->window)) != FALSE;
}

std::optional<Size> GtkShell::outer_size(std::string_view label) {
  auto* record = find(label);
  if (record == nullptr) {
    return std::nullopt;
  }
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(record->window), &width, &height);
  // Scaled, unlike the argument of set_size: a 1280x800 window at scale 2 gives 2560x1600, which
  // has to be divided by 2 before it is passed back.
  double scale = gtk_widget_get_scale_factor(record->window);
  return Size{width * scale, height * scale};
}

Result<void> GtkShell::set_size(std::string_view label, Size logical) {
  auto* record = find(label);
  if (record == nullptr) {
    return fail("no window " + std::string(label));
  }
  gtk_window_resize(GTK_WINDOW(record->window), static_cast<int>(std::lround(logical.width)),
                    static_cast<int>(std::lround(logical.height)));
  return {};
}

Result<void> GtkShell::center(std::string_view label) {
  auto* record = find(label);
  // One null check covers both a missing window and a missing monitor.
  GdkMonitor* monitor = record != nullptr ? monitor_at(*record) : nullptr;
  if (monitor == nullptr) {
    return fail("no window or monitor for " + std::string(label));
  }
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(record->window), &width, &height);
  // The monitor's own offset is added so that the window stays on it: with an area starting at x
  // 1920, 1920 wide, a 1280 wide window goes to 1920 + 320 = 2240.
  gtk_window_move(GTK_WINDOW(record->window), area.x + (area.width - width) / 2,
                  area.y + (area.height - height) / 2);
  return {};
}

void GtkShell::begin_drag(WindowRecord& record, bool move, const std::string& direction) {
  GdkDisplay* display = gtk_widget_get_display(record.window);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) {
    return;
  }
  int x = 0;
  int y = 0;
  // The drag calls take root coordinates, and the page's command brings none, so the pointer is
  // asked for its position now.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  if (move) {
    // The 1 is the primary mouse button, whose release ends the drag.
    gtk_window_begin_move_drag(GTK_WINDOW(record.window), 1, x, y, GDK_CURRENT_TIME);
    return;
  }
  static const std::map<std::string, GdkWindowEdge, std::less<>> kEdges = {
      {"North", GDK_WINDOW_EDGE_NORTH},
      {"South", GDK_WINDOW_EDGE_SOUTH},
      {"East", GDK_WINDOW_EDGE_EAST},
      {"West", GDK_WINDOW_EDGE_WEST},
      {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
      {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
      {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
      {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST}};
  auto edge = kEdges.find(direction);
  // An unknown or empty direction starts no drag.
  if (edge != kEdges.end()) {
    gtk_window_begin_resize_drag(GTK_WINDOW(record.window), edge->second, 1, x, y, GDK_CURRENT_TIME);
  }
}

void GtkShell::save_window_state_of(WindowRecord& record) {
  auto dir = config_dir();
  if (record.label != "main" || !dir) {
    return;  // only the main window's geometry is kept
  }
  // The flag is stored next to the last unmaximized geometry, since on_configure stops recording
  // while the window is maximized.
  record.geometry.maximized = record.maximized;
  // Returning here keeps an empty geometry from overwriting what an earlier run saved.
  if (record.geometry.width <= 0) {
    return;  // never shown
  }
  if (auto saved = save_window_state(*dir / std::string(kWindowStateFile), record.label, record.geometry);
      !saved) {
    LOG_WARN("window: cannot save the window state: {}", saved.error().message());
  }
}

void GtkShell::save_all_window_states() {
  for (auto& [label, record] : windows_) {
    save_window_state_of(*record);
  }
}

}  // namespace brelk::shell
