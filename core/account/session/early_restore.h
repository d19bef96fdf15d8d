#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "base/runtime/channel.h"
#include "core/account/session/restore.h"

namespace brelk::account {

// A saved session's restore begun as the program starts, before its page can ask: the web engine's start
// and the restore (the keyring, the stores, the first sync's long-poll) run side by side. The page's first
// ask takes this restore's answer instead of restoring again; every later ask restores anew.
class EarlyRestore {
 public:
  using Answer = Result<std::optional<records::SessionStart>>;

  EarlyRestore() = default;
  EarlyRestore(const EarlyRestore&) = delete;
  EarlyRestore& operator=(const EarlyRestore&) = delete;

  // Runs `restore` from now on; its answer waits for `take`. Nothing happens once `take` has been called
  // (the page asked first and restores for itself) or while an earlier answer waits.
  rt::Task<void> begin(rt::Task<Answer> restore);

  // The begun restore's answer once it comes; `restore`'s when none was begun or its answer was taken.
  rt::Task<Answer> take(std::function<rt::Task<Answer>()> restore);

 private:
  std::mutex mutex_;
  std::optional<rt::OneshotReceiver<Answer>> begun_;
  bool taken_ = false;
};

}  // namespace brelk::account
