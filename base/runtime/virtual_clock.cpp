/*
 * Time here moves only when `advance` is called. A coroutine that sleeps past the present is
 * parked as a completion handler in a map ordered by deadline. It leaves the map through
 * `advance`, through its own cancellation or when the clock is destroyed, and whichever removes
 * the entry decides how the sleep ends. One mutex guards the time and the map, and it is released
 * before a handler completes.
 */
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "base/runtime/clock.h"
#include "base/runtime/detail/completion.h"

namespace brelk::rt {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {
// 2026-01-01T00:00:00Z.
constexpr std::chrono::system_clock::time_point kDefaultSystemStart{std::chrono::seconds(1'767'225'600)};
// Far enough from the epoch that code subtracting durations stays positive.
constexpr Clock::TimePoint kSteadyStart{std::chrono::hours(24 * 365)};
}  // namespace

class VirtualClock::Core : public std::enable_shared_from_this<Core> {
 public:
  explicit Core(std::chrono::system_clock::time_point system_start) : system_start_(system_start) {}

  TimePoint now() const {
    std::lock_guard lock(mutex_);
    return now_;
  }

  // The wall clock follows the steady one: after `advance` by 90 s it reads the start plus 90 s.
  std::chrono::system_clock::time_point system_now() const {
    std::lock_guard lock(mutex_);
    return system_start_ +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(now_ - kSteadyStart);
  }

  std::size_t sleepers() const {
    std::lock_guard lock(mutex_);
    return sleepers_.size();
  }

  std::optional<TimePoint> next_deadline() const {
    std::lock_guard lock(mutex_);
    if (sleepers_.empty()) {
      return std::nullopt;
    }
    return sleepers_.begin()->first.first;
  }

  // Static, with `core` taken by value: the coroutine's frame keeps the Core alive while it
  // sleeps. The Core's map in turn holds the sleeper's handler, a cycle that lasts until the entry
  // is removed.
  static Task<void> sleep_until(std::shared_ptr<Core> core, TimePoint deadline) {
    auto start = [core, deadline](auto handler) {
      std::unique_lock lock(core->mutex_);
      if (deadline <= core->now_) {
        lock.unlock();
        Sleeper(std::move(handler)).complete(error_code());
        return;
      }
      const Key key{deadline, core->next_id_++};
      // Set up before the handler is moved away and while the mutex is held, so a cancel from
      // another thread waits in `cancel` until the entry is in the map.
      detail::on_cancel(handler, [weak = std::weak_ptr(core), key] {
        if (auto self = weak.lock()) {
          self->cancel(key);
        }
      });
      core->sleepers_.emplace(key, Sleeper(std::move(handler)));
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(error_code)>(std::move(start),
                                                                                    asio::use_awaitable);
  }

  void advance(Duration duration) {
    std::unique_lock lock(mutex_);
    const TimePoint target = now_ + duration;
    // Looks at the front afresh each turn, since a sleeper may be added or cancelled while the
    // lock is open. With deadlines at +5 and +10, `advance(7)` wakes the first at +5, stops at +7
    // and leaves the second.
    while (!sleepers_.empty() && sleepers_.begin()->first.first <= target) {
      auto first = sleepers_.begin();
      // A woken sleeper can read its own deadline as the present, not the target. The maximum
      // keeps time from going back if another `advance` ran while the lock was open.
      now_ = std::max(now_, first->first.first);
      Sleeper sleeper = std::move(first->second);
      sleepers_.erase(first);
      lock.unlock();
      sleeper.complete(error_code());
      lock.lock();
    }
    now_ = std::max(now_, target);
  }

  // Drops the sleepers that are left without waking them, as an Asio timer does when destroyed.
  void drop_sleepers() {
    // Declared before the lock, so it is destroyed after the unlock: destroying handlers may run
    // destructors that use this clock.
    std::map<Key, Sleeper> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(sleepers_);
  }

 private:
  using Sleeper = detail::Completion<error_code>;
  using Key = std::pair<TimePoint, std::uint64_t>;

  void cancel(const Key& key) {
    Sleeper sleeper;
    {
      std::lock_guard lock(mutex_);
      auto it = sleepers_.find(key);
      // `advance` or `drop_sleepers` took the entry first, so there is nothing left to complete.
      if (it == sleepers_.end()) {
        return;
      }
      sleeper = std::move(it->second);
      sleepers_.erase(it);
    }
    sleeper.complete(asio::error::operation_aborted);
  }

  mutable std::mutex mutex_;
  const std::chrono::system_clock::time_point system_start_;
  TimePoint now_ = kSteadyStart;
  std::uint64_t next_id_ = 0;
  std::map<Key, Sleeper> sleepers_;  // By deadline, then by arrival.
};

VirtualClock::VirtualClock() : VirtualClock(kDefaultSystemStart) {}

VirtualClock::VirtualClock(std::chrono::system_clock::time_point system_start)
    : core_(std::make_shared<Core>(system_start)) {}

VirtualClock::~VirtualClock() {
  // Releasing `core_` would not be enough, because sleeping coroutines own the Core too.
  core_->drop_sleepers();
}

Clock::TimePoint VirtualClock::now() const {
  return core_->now();
}

std::chrono::system_clock::time_point VirtualClock::system_now() const {
  return core_->system_now();
}

Task<void> VirtualClock::sleep_until(TimePoint deadline) {
  return Core::sleep_until(core_, deadline);
}

void VirtualClock::advance(Duration duration) {
  core_->advance(duration);
}

std::size_t VirtualClock::sleepers() const {
  return core_->sleepers();
}

std::optional<Clock::TimePoint> VirtualClock::next_deadline() const {
  return core_->next_deadline();
}

}  // namespace brelk::rt
