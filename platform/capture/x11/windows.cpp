/*
 * Lists the shown, titled top-level windows and looks up a window's process. An entry combines two
 * windows: id and size come from the top-level frame, title and process from the application's
 * window inside it.
 */
#include "platform/capture/windows.h"

#include <X11/Xutil.h>

#include <ranges>

#include "platform/capture/x11/display.h"
#include "platform/capture/x11/top_level.h"

namespace brelk::capture {

Result<std::vector<WindowEntry>> list_windows() {
  auto display = x11::XDisplay::open();
  if (!display) {
    return fail(display.error().context("windows"));
  }
  std::vector<WindowEntry> entries;
  // The tree lists the bottom of the stack first; reversing it puts the topmost window first.
  for (Window frame : x11::top_level_windows(*display) | std::views::reverse) {
    x11::ErrorTrap trap(*display);
    XWindowAttributes attributes{};
    // A window that vanished since the tree was read is skipped rather than failing the whole
    // list.
    if (XGetWindowAttributes(*display, frame, &attributes) == 0 || trap.sync() ||
        attributes.map_state != IsViewable || attributes.c_class != InputOutput ||
        attributes.override_redirect) {
      continue;
    }
    const Window client = x11::client_window(*display, frame);
    std::string title = x11::window_title(*display, client);
    if (title.empty()) {
      continue;
    }
    WindowEntry entry{.id = frame,
                      .title = std::move(title),
                      .width = static_cast<std::uint32_t>(attributes.width),
                      .height = static_cast<std::uint32_t>(attributes.height),
                      .pid = std::nullopt};
    // Setting this property is up to the application, so a window without it is still listed, with
    // no process.
    if (auto pid = x11::cardinal_property(*display, client, "_NET_WM_PID")) {
      entry.pid = static_cast<std::uint32_t>(*pid);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::uint32_t> window_process(std::uint64_t window) {
  auto display = x11::XDisplay::open();
  if (!display) {
    return std::nullopt;
  }
  auto pid = x11::cardinal_property(*display, x11::client_window(*display, window), "_NET_WM_PID");
  if (!pid) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*pid);
}

}  // namespace brelk::capture
