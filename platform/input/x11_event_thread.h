#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <string>

#include "base/runtime/thread_name.h"

namespace brelk::input {

// The thread of a global input listener: waits on its display's connection and on a wake-up, and hands
// every X event to `handle` until stopped. The display is the thread's alone while it runs.
class XEventThread {
 public:
  XEventThread(std::string name, Display* display, std::function<void(XEvent&)> handle);
  ~XEventThread() { stop(); }
  XEventThread(const XEventThread&) = delete;
  XEventThread& operator=(const XEventThread&) = delete;

  // Ends the thread and joins it; the display is the caller's again.
  void stop();

 private:
  void run();

  Display* display_;
  std::function<void(XEvent&)> handle_;
  std::atomic<bool> stop_{false};
  int wake_;                // an eventfd
  rt::NamedThread thread_;  // last: started once everything it reads is in place
};

}  // namespace brelk::input
