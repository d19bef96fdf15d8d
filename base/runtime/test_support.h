#pragma once

#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <optional>
#include <utility>

#include "base/runtime/clock.h"
#include "base/runtime/task.h"

namespace brelk::rt::testing {

// Runs every handler that is ready, without blocking; returns how many ran.
inline std::size_t run_ready(boost::asio::io_context& io) {
  io.restart();
  return io.poll();
}

// Moves `clock` forward by `duration` one due deadline at a time, running on `io` what each wake makes
// ready before the next, so a task that goes back to sleep within the span (a retry loop, a ticker)
// wakes on time as well.
inline void advance_and_run(VirtualClock& clock, boost::asio::io_context& io, Clock::Duration duration) {
  run_ready(io);
  const Clock::TimePoint end = clock.now() + duration;
  while (auto next = clock.next_deadline()) {
    if (*next > end) {
      break;
    }
    clock.advance(*next - clock.now());
    run_ready(io);
  }
  clock.advance(end - clock.now());
  run_ready(io);
}

// Runs `task` on `io` as far as it gets without outside help; nullopt when it did not finish (it is
// aborted then).
template <class T>
std::optional<T> run_to_end(boost::asio::io_context& io, Task<T> task) {
  std::optional<T> result;
  TaskHandle handle = spawn(
      io.get_executor(),
      [](Task<T> inner, std::optional<T>& out) -> Task<void> { out.emplace(co_await std::move(inner)); }(
                                                   std::move(task), result),
      "test");
  run_ready(io);
  if (!handle.finished()) {
    handle.abort();
    run_ready(io);
  }
  return result;
}

}  // namespace brelk::rt::testing
