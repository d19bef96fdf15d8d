#include "base/runtime/thread_sleep.h"

#include <boost/asio/io_context.hpp>

#include "base/runtime/task.h"

namespace brelk::rt {

void sleep_thread_until(Clock& clock, Clock::TimePoint deadline) {
  if (clock.now() >= deadline) {
    return;
  }
  // The sleep is outstanding work of this private context, so run() returns once it has woken.
  boost::asio::io_context io;
  spawn(io.get_executor(), clock.sleep_until(deadline), "thread sleep");
  io.run();
}

}  // namespace brelk::rt
