/*
 * Builds relative sleeps on sleep_until and provides a clock, shared as one static object, that
 * reads the machine's clocks and sleeps on Asio timers.
 */
#include "base/runtime/clock.h"

#include <boost/asio/steady_timer.hpp>

namespace brelk::rt {

namespace asio = boost::asio;

Task<void> Clock::sleep_for(Duration duration) {
  // Comparing with the room left avoids the overflowing sum: Duration::max() with a start of 5s
  // gives TimePoint::max().
  const TimePoint start = now();
  // Saturate instead of overflowing for "forever".
  const TimePoint deadline = duration > TimePoint::max() - start ? TimePoint::max() : start + duration;
  return sleep_until(deadline);
}

namespace {

class RealClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point system_now() const override {
    return std::chrono::system_clock::now();
  }
  Task<void> sleep_until(TimePoint deadline) override {
    asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
    co_await timer.async_wait(asio::use_awaitable);
  }
};

}  // namespace

Clock& real_clock() {
  static RealClock clock;
  return clock;
}

}  // namespace brelk::rt
