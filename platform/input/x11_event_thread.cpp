/*
 * Waits on the X connection and an eventfd together, so that stop can end the thread even while no
 * X event comes.
 */
#include "platform/input/x11_event_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace brelk::input {

XEventThread::XEventThread(std::string name, Display* display, std::function<void(XEvent&)> handle)
    : display_(display),
      handle_(std::move(handle)),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      thread_(std::move(name), [this] { run(); }) {}

void XEventThread::stop() {
  // The destructor after an explicit stop ends here, so wake_ is closed only once.
  if (!thread_.joinable()) {
    return;
  }
  // Set before the write, so that the woken thread finds it.
  stop_.store(true);
  const std::uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
  thread_.join();
  close(wake_);
}

void XEventThread::run() {
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_, POLLIN, 0}};
  while (!stop_.load()) {
    // Drained before polling: events Xlib has already read into its queue no longer make the
    // connection readable.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      handle_(event);
    }
    if (poll(fds, 2, -1) < 0 && errno != EINTR) {
      return;
    }
  }
}

}  // namespace brelk::input
