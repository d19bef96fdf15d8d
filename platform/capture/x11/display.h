#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>

#include "base/error/error.h"

namespace brelk::capture::x11 {

// One connection to the X server of $DISPLAY, owned by one thread. Connections are opened and closed
// one at a time across the process (see display.cpp), so any thread may hold one.
class XDisplay {
 public:
  static Result<XDisplay> open();

  Display* get() const { return display_.get(); }
  Window root() const { return DefaultRootWindow(display_.get()); }
  operator Display*() const { return display_.get(); }

 private:
  struct Close {
    void operator()(Display* display) const;
  };
  explicit XDisplay(Display* display) : display_(display) {}
  std::unique_ptr<Display, Close> display_;
};

// Keeps the X errors of one display on this thread from reaching the process's error handler (whose
// default ends the process) while it lives; a window that goes away mid-call is a normal event here.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits for the server to answer everything sent so far; the first error code since the trap began.
  std::optional<int> sync();
  std::optional<int> first_error() const { return error_; }

 private:
  friend int trap_handler(Display*, XErrorEvent*);
  Display* display_;
  std::optional<int> error_;
  ErrorTrap* outer_;
};

// Frees what Xlib allocated.
struct XFree_ {
  void operator()(void* data) const { XFree(data); }
};
template <class T>
using XPtr = std::unique_ptr<T, XFree_>;

// One property of a window as the server gave it; `data` is empty when the window has none.
struct WindowProperty {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  XPtr<unsigned char> data;
};
WindowProperty read_property(Display* display, Window window, Atom name, Atom type, long longs);

// A window's text property (UTF-8 _NET_WM_NAME, else WM_NAME); empty when it has none.
std::string window_title(Display* display, Window window);

// An integer property of a window (CARDINAL), when present.
std::optional<unsigned long> cardinal_property(Display* display, Window window, const char* name);

}  // namespace brelk::capture::x11
