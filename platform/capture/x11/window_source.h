#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "base/error/error.h"
#include "platform/capture/frame.h"
#include "platform/capture/x11/image_grabber.h"

namespace brelk::capture::x11 {

// The pixels of one top-level window, read from its off-screen copy (Composite) so that windows above
// it do not show; the window's own content when the server has no Composite.
class WindowSource {
 public:
  // Fails with "окно закрыто или скрыто" for a window that is gone, hidden or not top-level.
  static Result<std::unique_ptr<WindowSource>> open(Display* display, Window window);
  ~WindowSource();
  WindowSource(const WindowSource&) = delete;
  WindowSource& operator=(const WindowSource&) = delete;

  // The window's current size changed: the next grab reads the new copy.
  void resized(unsigned width, unsigned height);
  Result<BgraPixels> grab(ImageGrabber& grabber);
  Window window() const { return window_; }

 private:
  WindowSource(Display* display, Window window) : display_(display), window_(window) {}
  void name_pixmap();

  Display* display_;
  Window window_;
  bool redirected_ = false;
  Pixmap pixmap_ = None;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  unsigned width_ = 0;
  unsigned height_ = 0;
};

// The shown text of failures to capture a window.
inline constexpr const char* kWindowGone = "окно закрыто или скрыто";

}  // namespace brelk::capture::x11
