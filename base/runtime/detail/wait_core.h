#pragma once

#include <boost/system/error_code.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "base/runtime/detail/completion.h"
#include "base/runtime/executor.h"

namespace brelk::rt::detail {

// Shared state that tasks wait on until a condition over it holds (a channel with a value or without
// senders). Waiters re-check the condition after waking, so a wake never carries data that could be
// lost with an aborted waiter.
class WaitCore : public std::enable_shared_from_this<WaitCore> {
 public:
  WaitCore() = default;
  WaitCore(const WaitCore&) = delete;
  WaitCore& operator=(const WaitCore&) = delete;
  virtual ~WaitCore() = default;

  // Completes at once when ready_locked() holds, otherwise when woken; throws operation_aborted when
  // the waiting task is aborted.
  static Task<void> wait(std::shared_ptr<WaitCore> core);

 protected:
  // Called with mutex_ held.
  virtual bool ready_locked() const = 0;

  // Wakes every waiter. Call it after changing the state, with `lock` (on mutex_) held; releases it.
  void wake_all(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;

 private:
  using Waiter = Completion<boost::system::error_code>;

  void cancel(std::uint64_t id);

  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, Waiter> waiters_;
};

}  // namespace brelk::rt::detail
