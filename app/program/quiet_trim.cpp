/*
 * Turns many notes of work into one delayed call of give_back_. The first note starts a waiter;
 * later ones only move last_work_, and the waiter sleeps again until a deadline it has reread is
 * past. The mutex guards last_work_ and waiting_.
 */
#include "app/program/quiet_trim.h"

#include <utility>

namespace brelk::app {

QuietTrim::QuietTrim(rt::Executor executor, rt::Clock& clock, std::function<void()> give_back,
                     rt::Clock::Duration quiet)
    : executor_(std::move(executor)), clock_(clock), give_back_(std::move(give_back)), quiet_(quiet) {}

void QuietTrim::note_work() {
  {
    const std::lock_guard lock(mutex_);
    last_work_ = clock_.now();
    if (std::exchange(waiting_, true)) {
      return;  // the waiter there sees the new time
    }
  }
  tasks_.spawn(executor_, wait_for_quiet(), "quiet trim");
}

rt::Task<void> QuietTrim::wait_for_quiet() {
  while (true) {
    rt::Clock::TimePoint deadline;
    {
      const std::lock_guard lock(mutex_);
      deadline = last_work_ + quiet_;
      if (clock_.now() >= deadline) {
        // Cleared under the lock that checked the deadline, so a note either moves that deadline
        // or starts a new waiter.
        waiting_ = false;
        break;
      }
    }
    co_await clock_.sleep_until(deadline);
  }
  give_back_();
}

void TrimAfterUpdates::emit_update(std::shared_ptr<const std::string> record) {
  sink_.emit_update(std::move(record));
  trim_.note_work();
}

}  // namespace brelk::app
