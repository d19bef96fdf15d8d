/*
 * Passes one restore's answer from `begin` to the first `take` through a one-shot channel; the
 * mutex guards only the two members, never a wait.
 */
#include "core/account/session/early_restore.h"

namespace brelk::account {

rt::Task<void> EarlyRestore::begin(rt::Task<Answer> restore) {
  std::optional<rt::OneshotSender<Answer>> sender;
  {
    std::lock_guard lock(mutex_);
    if (taken_ || begun_) {
      co_return;
    }
    auto [made_sender, receiver] = rt::oneshot<Answer>();
    sender.emplace(std::move(made_sender));
    begun_.emplace(std::move(receiver));
  }
  // Awaited outside the lock, so `take` can collect the receiver while the restore still runs.
  sender->send(co_await std::move(restore));
}

rt::Task<EarlyRestore::Answer> EarlyRestore::take(std::function<rt::Task<Answer>()> restore) {
  std::optional<rt::OneshotReceiver<Answer>> begun;
  {
    std::lock_guard lock(mutex_);
    // The swap empties `begun_`, so a second ask restores anew.
    begun.swap(begun_);
    taken_ = true;
  }
  if (!begun) {
    co_return co_await restore();
  }
  auto answer = co_await begun->receive();
  if (!answer) {
    // Ended without an answer (the program is stopping): the ask restores for itself.
    co_return co_await restore();
  }
  co_return std::move(*answer);
}

}  // namespace brelk::account
