/*
 * Locks by handing a LockToken to a coroutine, at once when the mutex is free or through a queue
 * of waiters keyed by arrival. Releasing a token calls unlock(), which passes a new token to the
 * first waiter. The inner mutex_ guards the state only briefly and is let go before a waiter is
 * completed.
 */
#include "base/runtime/detail/mutex_core.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace brelk::rt::detail {

namespace asio = boost::asio;
using boost::system::error_code;

LockToken& LockToken::operator=(LockToken&& other) noexcept {
  if (this != &other) {
    release();
    core_ = std::move(other.core_);
  }
  return *this;
}

void LockToken::release() {
  // Emptied first, so a second release does nothing; the local pointer keeps the core alive
  // through unlock().
  if (auto core = std::move(core_)) {
    core->unlock();
  }
}

std::optional<LockToken> MutexCore::try_lock() {
  std::lock_guard lock(mutex_);
  if (locked_) {
    return std::nullopt;
  }
  locked_ = true;
  return LockToken(shared_from_this());
}

Task<LockToken> MutexCore::lock(std::shared_ptr<MutexCore> core) {
  if (auto token = core->try_lock()) {
    co_return std::move(*token);
  }
  // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
  auto start = [core](auto handler) {
    std::unique_lock lock(core->mutex_);
    // Checked again: the holder may have released the lock since try_lock() failed.
    if (!core->locked_) {
      core->locked_ = true;
      // A token dropped during completion calls unlock(), which takes mutex_ again.
      lock.unlock();
      Waiter(std::move(handler)).complete(error_code(), LockToken(core));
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
  LockToken token =
      co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(error_code, LockToken)>(
          std::move(start), asio::use_awaitable);
  co_return token;
}

void MutexCore::unlock() {
  Waiter next;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    // Handed over directly: the lock stays held, so nobody can take it in between.
    auto first = waiters_.begin();
    next = std::move(first->second);
    waiters_.erase(first);
  }
  // If the handler was already dropped, this token dies unused and its destructor calls unlock()
  // again, which serves the next waiter.
  next.complete(error_code(), LockToken(shared_from_this()));
}

void MutexCore::cancel(std::uint64_t id) {
  Waiter waiter;
  {
    std::lock_guard lock(mutex_);
    auto it = waiters_.find(id);
    if (it == waiters_.end()) {
      return;  // Already handed the lock; the owner releases it.
    }
    waiter = std::move(it->second);
    waiters_.erase(it);
  }
  waiter.complete(asio::error::operation_aborted, LockToken());
}

}  // namespace brelk::rt::detail
