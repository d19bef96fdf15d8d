#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "base/error/error.h"
#include "base/runtime/executor.h"

namespace brelk::rt {

// Where timed code reads the time and sleeps, so tests can run it in virtual time.
class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;

  virtual TimePoint now() const = 0;
  virtual std::chrono::system_clock::time_point system_now() const = 0;

  // Throws operation_aborted when the sleeping task is aborted.
  virtual Task<void> sleep_until(TimePoint deadline) = 0;
  Task<void> sleep_for(Duration duration);
};

// The steady and system clocks of the machine; sleeps are Asio timers.
Clock& real_clock();

// Time that moves only when a test says so. Sleepers may run on any executor; a sleeper whose task is
// aborted leaves the clock.
class VirtualClock final : public Clock {
 public:
  // Starts at a fixed point so runs repeat exactly.
  VirtualClock();
  explicit VirtualClock(std::chrono::system_clock::time_point system_start);
  ~VirtualClock() override;

  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  TimePoint now() const override;
  std::chrono::system_clock::time_point system_now() const override;
  Task<void> sleep_until(TimePoint deadline) override;

  // Moves time forward by `duration`, waking every sleeper due by then in deadline order (ties in the
  // order they started sleeping). Woken tasks run when their executor runs them.
  void advance(Duration duration);

  // Sleepers not yet woken (lets a test wait until its tasks have gone to sleep).
  std::size_t sleepers() const;

  // The earliest deadline of a sleeper not yet woken.
  std::optional<TimePoint> next_deadline() const;

 private:
  class Core;
  std::shared_ptr<Core> core_;
};

namespace detail {

template <class T>
Task<std::optional<T>> optional_result(Task<T> task) {
  co_return co_await std::move(task);
}

inline Error timed_out(std::string message) {
  return Error(std::move(message)).with_kind(TransportFailure{TransportFailure::Cause::timed_out});
}

}  // namespace detail

// Runs `task` for at most `limit` of `clock`'s time. On time-out the task is aborted (it ends at its next
// suspension point, and this waits for that) and the result is the error `message`, a time-out by its
// kind. An exception thrown by the task is rethrown.
template <class T>
Task<Result<T>> with_timeout(Clock& clock, Clock::Duration limit, Task<T> task, std::string message) {
  namespace asio = boost::asio;
  auto executor = co_await asio::this_coro::executor;
  if constexpr (std::is_void_v<T>) {
    auto [order, task_failure, timer_failure] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(executor, std::move(task), asio::deferred),
            asio::co_spawn(executor, clock.sleep_for(limit), asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    if (order[0] == 0) {
      if (task_failure) {
        std::rethrow_exception(task_failure);
      }
      co_return Result<void>();
    }
    if (timer_failure) {
      std::rethrow_exception(timer_failure);
    }
    co_return fail(detail::timed_out(std::move(message)));
  } else {
    // co_spawn needs a default-constructible result.
    auto [order, task_failure, value, timer_failure] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(executor, detail::optional_result(std::move(task)), asio::deferred),
            asio::co_spawn(executor, clock.sleep_for(limit), asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    if (order[0] == 0) {
      if (task_failure) {
        std::rethrow_exception(task_failure);
      }
      co_return Result<T>(std::move(*value));
    }
    if (timer_failure) {
      std::rethrow_exception(timer_failure);
    }
    co_return fail(detail::timed_out(std::move(message)));
  }
}

}  // namespace brelk::rt
