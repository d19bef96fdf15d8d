/*
 * Grabs one window through a pixmap that Composite keeps for it. open() checks the window, records
 * its visual, depth and size, then redirects it and names its pixmap; grab() reads that pixmap or,
 * without one, the window itself. The owner must report size changes through resized(), since the
 * grab area is the last size told.
 */
#include "platform/capture/x11/window_source.h"

#include <X11/extensions/Xcomposite.h>

#include "platform/capture/x11/display.h"
#include "platform/capture/x11/top_level.h"

namespace brelk::capture::x11 {

Result<std::unique_ptr<WindowSource>> WindowSource::open(Display* display, Window window) {
  if (!capturable_top_level(display, window)) {
    return fail(kWindowGone);
  }
  std::unique_ptr<WindowSource> source(new WindowSource(display, window));
  ErrorTrap trap(display);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || trap.sync()) {
    return fail(kWindowGone);
  }
  source->visual_ = attributes.visual;
  source->depth_ = attributes.depth;
  source->width_ = static_cast<unsigned>(attributes.width);
  source->height_ = static_cast<unsigned>(attributes.height);
  int event_base = 0;
  int error_base = 0;
  if (XCompositeQueryExtension(display, &event_base, &error_base)) {
    XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
    // A refused redirect is not an error: name_pixmap() then returns at once and grab() falls back
    // on the window.
    source->redirected_ = !trap.sync();
    source->name_pixmap();
  }
  return source;
}

WindowSource::~WindowSource() {
  ErrorTrap trap(display_);
  if (pixmap_ != None) {
    XFreePixmap(display_, pixmap_);
  }
  if (redirected_) {
    XCompositeUnredirectWindow(display_, window_, CompositeRedirectAutomatic);
  }
}

void WindowSource::name_pixmap() {
  if (!redirected_) {
    return;
  }
  ErrorTrap trap(display_);
  if (pixmap_ != None) {
    XFreePixmap(display_, pixmap_);
    pixmap_ = None;
  }
  // The id is made on the client side and comes back even if the server rejects the request, so it
  // is kept only after a sync without errors.
  const Pixmap named = XCompositeNameWindowPixmap(display_, window_);
  if (!trap.sync()) {
    pixmap_ = named;
  }
}

void WindowSource::resized(unsigned width, unsigned height) {
  if (width == width_ && height == height_) {
    return;
  }
  width_ = width;
  height_ = height;
  name_pixmap();
}

Result<BgraPixels> WindowSource::grab(ImageGrabber& grabber) {
  const Drawable drawable = pixmap_ != None ? pixmap_ : window_;
  auto pixels = grabber.grab(drawable, visual_, depth_, 0, 0, width_, height_);
  if (!pixels) {
    return fail(kWindowGone);
  }
  return pixels;
}

}  // namespace brelk::capture::x11
