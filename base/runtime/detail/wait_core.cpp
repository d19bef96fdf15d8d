/*
 * Suspends a coroutine until a state change wakes it, unless the condition already holds. Waiters
 * sit in a map under mutex_ until wake_all() or cancel() takes them out, and whichever does so
 * first completes them, outside the lock.
 */
#include "base/runtime/detail/wait_core.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace brelk::rt::detail {

namespace asio = boost::asio;
using boost::system::error_code;

Task<void> WaitCore::wait(std::shared_ptr<WaitCore> core) {
  auto start = [core](auto handler) {
    std::unique_lock lock(core->mutex_);
    // Check and enqueue share one hold of mutex_, so a change made under it cannot slip in between
    // and be missed.
    if (core->ready_locked()) {
      lock.unlock();
      Waiter(std::move(handler)).complete(error_code());
      return;
    }
    const std::uint64_t id = core->next_id_++;
    on_cancel(handler, [weak = std::weak_ptr(core), id] {
      if (auto self = weak.lock()) {
        self->cancel(id);
      }
    });
    core->waiters_.emplace(id, Waiter(std::move(handler)));
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(error_code)>(std::move(start),
                                                                                  asio::use_awaitable);
}

void WaitCore::wake_all(std::unique_lock<std::mutex>& lock) {
  std::map<std::uint64_t, Waiter> woken;
  // Waiters that arrive while these are being completed land in the emptied map and stay for the
  // next wake.
  woken.swap(waiters_);
  lock.unlock();
  for (auto& [id, waiter] : woken) {
    waiter.complete(error_code());
  }
}

void WaitCore::cancel(std::uint64_t id) {
  Waiter waiter;
  {
    std::lock_guard lock(mutex_);
    auto it = waiters_.find(id);
    if (it == waiters_.end()) {
      return;
    }
    waiter = std::move(it->second);
    waiters_.erase(it);
  }
  waiter.complete(asio::error::operation_aborted);
}

}  // namespace brelk::rt::detail
