/*
 * Captures one monitor, the whole desktop or one window on demand, over an X connection that each
 * capturer opens for itself. A caller picks an id from sources(), hands a callback to start() and
 * then gets one callback for each capture_frame(), made before that call returns. Window capture
 * needs a successful select_source() first, while screen capture works without one. Frames are
 * views into the grabber's buffer, with the cursor drawn in when asked for, so a callback that
 * wants to keep pixels must copy them.
 */
#include "platform/capture/desktop_capturer.h"

#include <X11/Xlib.h>

#include <optional>

#include "platform/capture/capture_platform.h"
#include "platform/capture/monitors.h"
#include "platform/capture/windows.h"
#include "platform/capture/x11/cursor_reader.h"
#include "platform/capture/x11/display.h"
#include "platform/capture/x11/image_grabber.h"
#include "platform/capture/x11/top_level.h"

namespace brelk::capture {

namespace {

// Reads the selected monitor (the whole desktop while none is) or window straight from the server at
// every call. Windows are the applications' own windows, read as the server shows them, so a window
// inside a window manager's frame is captured as well, which the capture session cannot take.
class X11DesktopCapturer final : public DesktopCapturer {
 public:
  X11DesktopCapturer(x11::XDisplay display, DesktopKind kind, bool cursor)
      : display_(std::move(display)), grabber_(display_), kind_(kind), cursor_(cursor) {}

  std::vector<DesktopSource> sources() override {
    std::vector<DesktopSource> out;
    if (kind_ == DesktopKind::screen) {
      if (auto monitors = list_monitors()) {
        for (const MonitorEntry& monitor : *monitors) {
          out.push_back({.id = monitor.index, .title = monitor.name});
        }
      }
    } else if (auto windows = list_windows()) {
      // An application's own window rather than the window manager's frame around it.
      for (const WindowEntry& window : *windows) {
        out.push_back(
            {.id = x11::client_window(display_, static_cast<Window>(window.id)), .title = window.title});
      }
    }
    return out;
  }

  // A refused id leaves the earlier selection in place. Screen ids are positions in a fresh
  // monitor listing, so an id taken from sources() is looked up again here; the entry found is
  // copied, and its rectangle stays as it was at selection until the next select_source().
  bool select_source(std::uint64_t id) override {
    if (kind_ == DesktopKind::window) {
      if (!x11::window_exists(display_, static_cast<Window>(id))) {
        return false;
      }
      window_ = static_cast<Window>(id);
      return true;
    }
    auto monitors = list_monitors();
    if (!monitors) {
      return false;
    }
    for (const MonitorEntry& monitor : *monitors) {
      if (monitor.index == id) {
        monitor_ = monitor;
        return true;
      }
    }
    return false;
  }

  void set_max_frame_rate(std::uint32_t fps) override { max_fps_ = fps; }

  void start(DesktopCaptureCallback callback) override { callback_ = std::move(callback); }

  void capture_frame() override {
    if (!callback_) {
      return;
    }
    // An error reaches the callback with an empty view; the selection is kept, so a later call
    // tries the same source again.
    auto pixels = kind_ == DesktopKind::window ? grab_window() : grab_screen();
    if (!pixels) {
      callback_(pixels.error(), BgraView{});
      return;
    }
    if (cursor_) {
      draw_cursor_over(*pixels);
    }
    callback_(DesktopCaptureResult::success, *pixels);
  }

 private:
  using Grab = std::expected<BgraPixels, DesktopCaptureResult>;

  Grab grab_screen() {
    XWindowAttributes root{};
    // The root's size is asked for at every grab, so a whole-desktop frame follows a change of
    // resolution. Its visual and depth serve for a single monitor too, which is just a rectangle
    // of the root.
    if (XGetWindowAttributes(display_, display_.root(), &root) == 0) {
      return std::unexpected(DesktopCaptureResult::error_temporary);
    }
    const int x = monitor_ ? monitor_->x : 0;
    const int y = monitor_ ? monitor_->y : 0;
    const unsigned width = monitor_ ? monitor_->width : static_cast<unsigned>(root.width);
    const unsigned height = monitor_ ? monitor_->height : static_cast<unsigned>(root.height);
    auto pixels = grabber_.grab(display_.root(), root.visual, root.depth, x, y, width, height);
    if (!pixels) {
      return std::unexpected(DesktopCaptureResult::error_temporary);
    }
    return *pixels;
  }

  Grab grab_window() {
    if (window_ == None) {
      return std::unexpected(DesktopCaptureResult::error_permanent);
    }
    // This trap ends with the block; the grabber sets its own for the requests that follow.
    XWindowAttributes attributes{};
    {
      x11::ErrorTrap trap(display_);
      if (XGetWindowAttributes(display_, window_, &attributes) == 0 || trap.sync()) {
        return std::unexpected(DesktopCaptureResult::error_permanent);  // the window is gone
      }
    }
    // An unmapped window has no pixels to read, and asking for them is an X error. It may be
    // mapped again, hence temporary.
    if (attributes.map_state != IsViewable) {
      return std::unexpected(DesktopCaptureResult::error_temporary);
    }
    auto pixels =
        grabber_.grab(window_, attributes.visual, attributes.depth, 0, 0,
                      static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height));
    if (!pixels) {
      // The grabber's failure doesn't say why, so the window is looked up again: one that still
      // exists may work next time, one that is gone won't.
      return std::unexpected(x11::window_exists(display_, window_) ? DesktopCaptureResult::error_temporary
                                                                   : DesktopCaptureResult::error_permanent);
    }
    return *pixels;
  }

  void draw_cursor_over(const BgraPixels& pixels) {
    auto cursor = x11::read_cursor(display_);
    if (!cursor) {
      return;
    }
    if (kind_ == DesktopKind::window) {
      // The cursor's position is in desktop coordinates, so the frame's own desktop origin goes
      // along with it. If the window vanished after the grab, the frame is still delivered,
      // without a cursor.
      if (auto origin = x11::window_origin(display_, window_)) {
        draw_cursor(pixels, origin->first, origin->second, *cursor);
      }
    } else {
      draw_cursor(pixels, monitor_ ? monitor_->x : 0, monitor_ ? monitor_->y : 0, *cursor);
    }
  }

  // Must stay declared before grabber_: members are destroyed in reverse order, and the grabber's
  // destructor still detaches its shared memory over this connection.
  x11::XDisplay display_;
  x11::ImageGrabber grabber_;
  const DesktopKind kind_;
  const bool cursor_;
  // Empty means the whole root window, from 0,0.
  std::optional<MonitorEntry> monitor_;
  Window window_ = None;
  std::uint32_t max_fps_ = 0;  // the server is read on demand, so the rate asks nothing of it
  DesktopCaptureCallback callback_;
};

}  // namespace

Result<std::unique_ptr<DesktopCapturer>> x11_desktop_capturer(DesktopKind kind, bool cursor) {
  auto display = x11::XDisplay::open();
  if (!display) {
    return fail(std::move(display.error()).context("desktop capturer"));
  }
  return std::make_unique<X11DesktopCapturer>(std::move(*display), kind, cursor);
}

}  // namespace brelk::capture
