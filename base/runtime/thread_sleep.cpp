#include "base/runtime/thread_sleep.h"

#include "base/runtime/task.h"

namespace brelk::rt {

void ThreadSleeper::sleep_until(Clock::TimePoint deadline) {
  if (clock_.now() >= deadline) {
    return;
  }
  // The sleep is the context's outstanding work, so run() returns once it has woken.
  io_.restart();
  (void)spawn(io_.get_executor(), clock_.sleep_until(deadline), "thread sleep");
  io_.run();
}

}  // namespace brelk::rt
