/*
 * Walks the X window tree to list top-level windows, find the application's window inside a frame,
 * and decide whether a window can be captured. The windows belong to other clients and may vanish
 * between two requests, so queries run under an ErrorTrap and a failed one counts as "no
 * children", "no property" or "not there".
 */
#include "platform/capture/x11/top_level.h"

#include "platform/capture/x11/display.h"

namespace brelk::capture::x11 {

namespace {

std::vector<Window> children_of(Display* display, Window window, Window* parent = nullptr) {
  ErrorTrap trap(display);
  Window root = None;
  Window parent_window = None;
  Window* children = nullptr;
  unsigned int count = 0;
  // On failure `*parent` stays as the caller set it.
  if (XQueryTree(display, window, &root, &parent_window, &children, &count) == 0) {
    return {};
  }
  XPtr<Window> owned(children);
  if (parent != nullptr) {
    *parent = parent_window;
  }
  return children == nullptr ? std::vector<Window>{} : std::vector<Window>(children, children + count);
}

bool has_wm_state(Display* display, Window window) {
  ErrorTrap trap(display);
  const Atom wm_state = XInternAtom(display, "WM_STATE", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // A read of zero length only asks whether the property exists: when it is absent the call still
  // succeeds, with type None.
  const bool read = XGetWindowProperty(display, window, wm_state, 0, 0, False, AnyPropertyType, &type,
                                       &format, &count, &remaining, &data) == Success;
  XPtr<unsigned char> owned(data);
  return read && type != None;
}

// Searches depth first. `depth` counts the levels still allowed below `window`, so 2 covers the
// frame, its children and its grandchildren.
Window find_client(Display* display, Window window, int depth) {
  if (has_wm_state(display, window)) {
    return window;
  }
  if (depth == 0) {
    return None;
  }
  for (Window child : children_of(display, window)) {
    if (Window found = find_client(display, child, depth - 1); found != None) {
      return found;
    }
  }
  return None;
}

}  // namespace

std::vector<Window> top_level_windows(Display* display) {
  return children_of(display, DefaultRootWindow(display));
}

Window client_window(Display* display, Window frame) {
  const Window client = find_client(display, frame, 2);
  return client == None ? frame : client;
}

bool window_exists(Display* display, Window window) {
  ErrorTrap trap(display);
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 && !trap.sync();
}

bool capturable_top_level(Display* display, Window window) {
  ErrorTrap trap(display);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || trap.sync()) {
    return false;
  }
  // If the tree query fails this stays None, which differs from the root, and the window is
  // refused.
  Window parent = None;
  children_of(display, window, &parent);
  return attributes.map_state == IsViewable && attributes.c_class == InputOutput &&
         !attributes.override_redirect && parent == DefaultRootWindow(display);
}

}  // namespace brelk::capture::x11
