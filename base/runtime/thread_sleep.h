#pragma once

#include <boost/asio/io_context.hpp>

#include "base/runtime/clock.h"

namespace brelk::rt {

// Lets a thread of its own, never one of the runtime's workers, wait on the injectable clock as tasks do,
// so its timing runs in virtual time under test. One per thread; it keeps its context between waits.
class ThreadSleeper {
 public:
  explicit ThreadSleeper(Clock& clock) : clock_(clock) {}
  ThreadSleeper(const ThreadSleeper&) = delete;
  ThreadSleeper& operator=(const ThreadSleeper&) = delete;

  // Blocks until the clock reaches `deadline`.
  void sleep_until(Clock::TimePoint deadline);

 private:
  Clock& clock_;
  boost::asio::io_context io_;
};

}  // namespace brelk::rt
