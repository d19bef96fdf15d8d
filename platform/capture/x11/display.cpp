#include "platform/capture/x11/display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xge.h>

#include <mutex>

namespace brelk::capture::x11 {

namespace {

thread_local ErrorTrap* current_trap = nullptr;
XErrorHandler previous_handler = nullptr;
std::once_flag handler_installed;

// Xlib's extension helpers keep one record, for the whole process, of the displays using the generic
// event extension, which every other extension registers with on its first use of a display: made
// when the first display registers, freed when the last one closes, with no lock around either. Each
// display registers while it opens and leaves while it closes, both under this lock, so the record is
// made and freed by one thread at a time and never while one of our displays is on it.
std::mutex& extension_record_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

int trap_handler(Display* display, XErrorEvent* event) {
  for (ErrorTrap* trap = current_trap; trap != nullptr; trap = trap->outer_) {
    if (trap->display_ == display) {
      if (!trap->error_) {
        trap->error_ = event->error_code;
      }
      return 0;
    }
  }
  return previous_handler != nullptr ? previous_handler(display, event) : 0;
}

Result<XDisplay> XDisplay::open() {
  std::call_once(handler_installed, [] { previous_handler = XSetErrorHandler(trap_handler); });
  std::lock_guard lock(extension_record_lock());
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return fail("cannot open the X display (X11 is needed for capture)");
  }
  // The query registers the display whether or not the server has the extension; that is all it is for.
  int event_base = 0;
  int error_base = 0;
  XGEQueryExtension(display, &event_base, &error_base);
  return XDisplay(display);
}

void XDisplay::Close::operator()(Display* display) const {
  std::lock_guard lock(extension_record_lock());
  XCloseDisplay(display);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(current_trap) {
  current_trap = this;
}

ErrorTrap::~ErrorTrap() {
  XSync(display_, False);
  current_trap = outer_;
}

std::optional<int> ErrorTrap::sync() {
  XSync(display_, False);
  return error_;
}

WindowProperty read_property(Display* display, Window window, Atom name, Atom type, long longs) {
  ErrorTrap trap(display);
  WindowProperty property;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, name, 0, longs, False, type, &property.type,
                                        &property.format, &property.count, &remaining, &data);
  property.data.reset(data);
  if (status != Success || trap.sync()) {
    return {};
  }
  return property;
}

std::string window_title(Display* display, Window window) {
  ErrorTrap trap(display);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const WindowProperty name =
      read_property(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 1024);
  if (name.data && name.type == utf8 && name.format == 8 && name.count > 0) {
    return std::string(reinterpret_cast<const char*>(name.data.get()), name.count);
  }
  XTextProperty text{};
  if (XGetWMName(display, window, &text) != 0 && text.value != nullptr) {
    XPtr<unsigned char> owned(text.value);
    if (text.format == 8 && text.nitems > 0) {
      return std::string(reinterpret_cast<const char*>(text.value), text.nitems);
    }
  }
  return {};
}

std::optional<unsigned long> cardinal_property(Display* display, Window window, const char* name) {
  const WindowProperty value =
      read_property(display, window, XInternAtom(display, name, False), XA_CARDINAL, 1);
  if (!value.data || value.type != XA_CARDINAL || value.format != 32 || value.count != 1) {
    return std::nullopt;
  }
  return *reinterpret_cast<const unsigned long*>(value.data.get());
}

}  // namespace brelk::capture::x11
