#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <memory>

#include "base/error/error.h"
#include "platform/capture/frame.h"

namespace brelk::capture::x11 {

// Reads rectangles of a drawable as 32-bit BGRA, through shared memory when the server offers it
// (the segment is kept while the size stays), else through the socket.
class ImageGrabber {
 public:
  explicit ImageGrabber(Display* display);
  ~ImageGrabber();
  ImageGrabber(const ImageGrabber&) = delete;
  ImageGrabber& operator=(const ImageGrabber&) = delete;

  // The pixels stay valid until the next grab. Fails when the drawable is gone or not 32 bits a pixel.
  Result<BgraPixels> grab(Drawable drawable, Visual* visual, int depth, int x, int y, unsigned width,
                          unsigned height);

 private:
  struct DestroyImage {
    void operator()(XImage* image) const { XDestroyImage(image); }
  };
  bool make_shared_image(Visual* visual, int depth, unsigned width, unsigned height);
  void release_shared_image();

  Display* display_;
  bool shm_available_ = false;
  XShmSegmentInfo segment_{};
  std::unique_ptr<XImage, DestroyImage> shared_;
  std::unique_ptr<XImage, DestroyImage> plain_;
  int shared_depth_ = 0;
};

}  // namespace brelk::capture::x11
