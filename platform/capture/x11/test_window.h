/*
 * Puts known content on a live X server for capture tests: windows painted in chosen colours, a
 * screen split into two monitors, and a reader for single pixels of a grabbed picture. The two
 * fixture classes open their own connections and take back their server-side changes when
 * destroyed. Drawing ends with XSync, so the server has handled it before a test captures over
 * another connection.
 */
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/capture/frame.h"
#include "platform/capture/x11/display.h"

namespace brelk::capture::testing {

struct Rgb {
  int r, g, b;
};

// A top-level window of the test's own connection, painted in known colours.
class TestWindow {
 public:
  TestWindow(int x, int y, unsigned width, unsigned height, const std::string& title, bool override = false)
      : display_(x11::XDisplay::open().value()), width_(width), height_(height) {
    XSetWindowAttributes attributes{};
    // Override-redirect keeps a window manager from moving or framing the window. list_windows()
    // skips such windows, so tests of the listing leave it off.
    attributes.override_redirect = override ? True : False;
    attributes.background_pixel = 0;
    window_ = XCreateWindow(display_, display_.root(), x, y, width, height, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XStoreName(display_, window_, title.c_str());
    // Xlib takes format-32 property data as an array of longs, even where a long has 64 bits.
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    // show() and hide() wait for events that StructureNotifyMask selects; without it they would
    // block for good.
    XSelectInput(display_, window_, StructureNotifyMask | ExposureMask);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
  }
  ~TestWindow() {
    // destroy() leaves None here, so the window is not destroyed twice.
    if (window_ != None) {
      XDestroyWindow(display_, window_);
    }
    XFreeGC(display_, gc_);
  }

  // Maps the window and waits until the server shows it.
  void show() {
    XMapRaised(display_, window_);
    wait_for(MapNotify);
  }
  void hide() {
    XUnmapWindow(display_, window_);
    wait_for(UnmapNotify);
  }
  void destroy() {
    XDestroyWindow(display_, window_);
    window_ = None;
    XSync(display_, False);
  }

  // What the server paints by itself wherever the window is exposed.
  void set_background(Rgb colour) {
    // A new background repaints nothing by itself; the clear makes it visible at once.
    XSetWindowBackground(display_, window_, pixel_of(colour));
    XClearWindow(display_, window_);
    XSync(display_, False);
  }

  // The server does not restore these pixels after an exposure, and drawing on an unmapped window
  // is lost, so call this after show().
  void fill(int x, int y, unsigned width, unsigned height, Rgb colour) {
    XSetForeground(display_, gc_, pixel_of(colour));
    XFillRectangle(display_, window_, gc_, x, y, width, height);
    XSync(display_, False);
  }

  // Moves the pointer to a point of this window.
  void warp_pointer(int x, int y) {
    XWarpPointer(display_, None, window_, 0, 0, 0, 0, x, y);
    XSync(display_, False);
  }

  // An application window inside this one, as a window manager frames it: a shown child with a title
  // and WM_STATE, painted in `colour`.
  std::uint64_t add_client(int x, int y, unsigned width, unsigned height, const std::string& title,
                           Rgb colour) {
    const Window client = XCreateSimpleWindow(display_, window_, x, y, width, height, 0, 0, pixel_of(colour));
    XStoreName(display_, client, title.c_str());
    const Atom wm_state = XInternAtom(display_, "WM_STATE", False);
    const long normal[2] = {NormalState, None};
    XChangeProperty(display_, client, wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(normal), 2);
    XMapWindow(display_, client);
    XSync(display_, False);
    return client;
  }

  std::uint64_t id() const { return window_; }
  unsigned width() const { return width_; }
  unsigned height() const { return height_; }

 private:
  static unsigned long pixel_of(Rgb colour) {
    // Packs the colour as red, green, blue from the high byte down, for a visual laid out that
    // way: {0, 200, 100} becomes 0x00C864.
    return static_cast<unsigned long>(colour.r << 16 | colour.g << 8 | colour.b);
  }

  // Drops events of other types and has no time limit, so call it only after a request that is
  // sure to raise `type`.
  void wait_for(int type) {
    XSync(display_, False);
    XEvent event{};
    do {
      XNextEvent(display_, &event);
    } while (event.type != type);
  }

  x11::XDisplay display_;
  Window window_ = None;
  GC gc_ = nullptr;
  unsigned width_, height_;
};

// Splits the test server's screen into two monitors for the test's lifetime.
class TwoMonitors {
 public:
  TwoMonitors() : display_(x11::XDisplay::open().value()) {
    add("brelk-left", 0, 0, 960, 1080);
    add("brelk-right", 960, 0, 960, 1080);
    XSync(display_, False);
  }
  ~TwoMonitors() {
    for (Atom name : names_) {
      XRRDeleteMonitor(display_, display_.root(), name);
    }
    XSync(display_, False);
  }

 private:
  void add(const char* name, int x, int y, int width, int height) {
    XRRMonitorInfo monitor{};
    monitor.name = XInternAtom(display_, name, False);
    monitor.x = x;
    monitor.y = y;
    monitor.width = width;
    monitor.height = height;
    monitor.mwidth = width / 4;
    monitor.mheight = height / 4;
    // The monitor claims no output; it is just a named area of the screen.
    monitor.noutput = 0;
    XRRSetMonitor(display_, display_.root(), &monitor);
    names_.push_back(monitor.name);
  }

  x11::XDisplay display_;
  std::vector<Atom> names_;
};

// The colour of one pixel of a BGRA picture.
inline Rgb pixel_at(const BgraView& picture, std::uint32_t x, std::uint32_t y) {
  // Bytes run blue, green, red, alpha. With a stride of 3840, pixel (50, 40) starts at 40 * 3840 +
  // 50 * 4 = 153800. The point must lie inside the picture.
  const std::uint8_t* pixel = picture.data.data() + std::size_t{y} * picture.stride + std::size_t{x} * 4;
  return {pixel[2], pixel[1], pixel[0]};
}

}  // namespace brelk::capture::testing
