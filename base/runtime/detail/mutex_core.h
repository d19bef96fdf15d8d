#pragma once

#include <boost/system/error_code.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/runtime/detail/completion.h"
#include "base/runtime/executor.h"

namespace brelk::rt::detail {

class MutexCore;

// Ownership of a locked MutexCore. Destroying it hands the lock to the first waiter, wherever the
// token ends up (also in a handler dropped unrun), so the lock cannot leak.
class LockToken {
 public:
  LockToken() = default;
  explicit LockToken(std::shared_ptr<MutexCore> core) : core_(std::move(core)) {}
  LockToken(LockToken&& other) noexcept = default;
  LockToken& operator=(LockToken&& other) noexcept;
  ~LockToken() { release(); }

  explicit operator bool() const { return core_ != nullptr; }
  void release();

 private:
  std::shared_ptr<MutexCore> core_;
};

// The non-generic part of AsyncMutex: a fair (FIFO) lock whose waits can be cancelled.
class MutexCore : public std::enable_shared_from_this<MutexCore> {
 public:
  MutexCore() = default;
  MutexCore(const MutexCore&) = delete;
  MutexCore& operator=(const MutexCore&) = delete;

  // Fails while the lock is held (then somebody may already be waiting for it).
  std::optional<LockToken> try_lock();
  static Task<LockToken> lock(std::shared_ptr<MutexCore> core);

 private:
  friend class LockToken;
  using Waiter = Completion<boost::system::error_code, LockToken>;

  void unlock();
  void cancel(std::uint64_t id);

  std::mutex mutex_;
  bool locked_ = false;
  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, Waiter> waiters_;  // By arrival.
};

}  // namespace brelk::rt::detail
