/*
 * Copies a rectangle of a drawable into memory and returns a view of it. grab() prefers a shared
 * memory image, which it keeps for as long as size and depth stay the same, and otherwise fetches
 * a new image through the socket. Both kinds of image belong to the grabber, so a returned view is
 * valid only until the next grab or the grabber's end.
 */
#include "platform/capture/x11/image_grabber.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/capture/x11/display.h"

namespace brelk::capture::x11 {

namespace {

// Nothing is copied. Rows may be padded, so the length comes from the stride: 100 rows of 800
// bytes make 80000.
Result<BgraPixels> view_of(const XImage& image, unsigned width, unsigned height) {
  if (image.bits_per_pixel != 32 || image.byte_order != LSBFirst) {
    return fail("unsupported pixel format: " + std::to_string(image.bits_per_pixel) + " bits");
  }
  const auto stride = static_cast<std::uint32_t>(image.bytes_per_line);
  return BgraPixels{
      {reinterpret_cast<std::uint8_t*>(image.data), std::size_t{stride} * height}, stride, width, height};
}

}  // namespace

ImageGrabber::ImageGrabber(Display* display)
    : display_(display), shm_available_(XShmQueryExtension(display)) {}

ImageGrabber::~ImageGrabber() {
  release_shared_image();
}

void ImageGrabber::release_shared_image() {
  if (!shared_) {
    return;
  }
  ErrorTrap trap(display_);
  XShmDetach(display_, &segment_);
  trap.sync();
  shmdt(segment_.shmaddr);
  shared_->data = nullptr;  // the segment, not Xlib's heap
  shared_.reset();
  segment_ = {};
}

bool ImageGrabber::make_shared_image(Visual* visual, int depth, unsigned width, unsigned height) {
  if (shared_ && static_cast<unsigned>(shared_->width) == width &&
      static_cast<unsigned>(shared_->height) == height && shared_depth_ == depth) {
    return true;
  }
  // Has to come before the new image is created: it clears segment_, and the new image keeps that
  // member's address.
  release_shared_image();
  std::unique_ptr<XImage, DestroyImage> image(XShmCreateImage(display_, visual, static_cast<unsigned>(depth),
                                                              ZPixmap, nullptr, &segment_, width, height));
  if (!image) {
    return false;
  }
  segment_.shmid =
      shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
  if (segment_.shmid < 0) {
    image->data = nullptr;
    return false;
  }
  segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
  // Marked for removal at once, so the segment can't outlive the process. Linux still lets the
  // server attach to it by id while our own mapping holds it.
  shmctl(segment_.shmid, IPC_RMID, nullptr);  // goes when both sides detach
  if (segment_.shmaddr == reinterpret_cast<char*>(-1)) {
    image->data = nullptr;
    return false;
  }
  image->data = segment_.shmaddr;
  segment_.readOnly = False;
  ErrorTrap trap(display_);
  XShmAttach(display_, &segment_);
  // XShmAttach has no reply, so a refusal shows only after a sync.
  if (trap.sync()) {
    shmdt(segment_.shmaddr);
    // The image is destroyed on return, and XDestroyImage would free its data as heap memory.
    image->data = nullptr;
    shm_available_ = false;  // a server on another machine: use the socket from now on
    return false;
  }
  shared_ = std::move(image);
  shared_depth_ = depth;
  return true;
}

Result<BgraPixels> ImageGrabber::grab(Drawable drawable, Visual* visual, int depth, int x, int y,
                                      unsigned width, unsigned height) {
  if (width == 0 || height == 0) {
    return fail("empty area");
  }
  // If the segment can't be made, this grab goes through the socket. shm_available_ stays set
  // unless the server refused to attach, so the next grab tries again.
  if (shm_available_ && make_shared_image(visual, depth, width, height)) {
    ErrorTrap trap(display_);
    const bool read = XShmGetImage(display_, drawable, shared_.get(), x, y, AllPlanes) != 0;
    if (read && !trap.sync()) {
      return view_of(*shared_, width, height);
    }
    return fail("the captured drawable is gone");
  }
  ErrorTrap trap(display_);
  plain_.reset(XGetImage(display_, drawable, x, y, width, height, AllPlanes, ZPixmap));
  if (!plain_ || trap.sync()) {
    plain_.reset();
    return fail("the captured drawable is gone");
  }
  return view_of(*plain_, width, height);
}

}  // namespace brelk::capture::x11
