/*
 * Lets tests of the splash flow pass through long waits without real time going by. A sleeping
 * coroutine parks on a timer that does not expire by itself, and advance() cancels that timer once
 * virtual time reaches its deadline.
 */
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <list>

#include "app/update/splash_flow.h"

namespace brelk::app::testing_support {

namespace asio = boost::asio;
using std::chrono::milliseconds;

// Virtual time for the flow: sleepers wake only when the test advances, in deadline order, and the
// executor runs what they start before the next one wakes.
class ManualTimer final : public FlowTimer {
 public:
  explicit ManualTimer(asio::io_context& io) : io_(io) {}

  update::Task<void> sleep_for(milliseconds delay) override {
    asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    auto it = sleepers_.insert(sleepers_.end(), Sleeper{now_ + delay, &timer});
    // Cancelling is the normal wake-up. as_tuple returns the error as a value, because a throw
    // would skip the erase below and leave a dangling timer pointer in the list.
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    sleepers_.erase(it);
  }

  void advance(milliseconds by) {
    auto target = now_ + by;
    // Lets work already queued reach its sleep_for and register its deadline before time moves.
    io_.poll();
    while (true) {
      auto next = sleepers_.end();
      for (auto it = sleepers_.begin(); it != sleepers_.end(); ++it) {
        // The strict comparison wakes equal deadlines in the order they were added.
        if (!it->woken && it->deadline <= target &&
            (next == sleepers_.end() || it->deadline < next->deadline)) {
          next = it;
        }
      }
      if (next == sleepers_.end())
        break;
      // From 0, advance(300) wakes a sleeper due at 250 with now() at 250. If it then sleeps 40
      // more, it wakes again at 290 within the same call.
      now_ = next->deadline;
      next->woken = true;
      next->timer->cancel();
      io_.poll();
    }
    now_ = target;
  }

  milliseconds now() const { return now_; }

 private:
  struct Sleeper {
    milliseconds deadline;
    asio::steady_timer* timer;
    bool woken = false;
  };
  asio::io_context& io_;
  milliseconds now_{0};
  std::list<Sleeper> sleepers_;
};

}  // namespace brelk::app::testing_support
