#pragma once

#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "base/runtime/executor.h"

namespace brelk::rt::detail {

// The waiters of one execution context that sit in our primitives instead of the context's queue.
// When the context shuts down it drops them, and the tasks suspended in them, as it drops its own
// pending operations; a primitive that outlives the context then finds nothing left to wake. Without
// this, a task owning what it waits on would never be freed, and a late wake would post to a dead
// context.
class WaiterRegistry {
 public:
  class Entry {
   public:
    // Destroys the handler. May destroy the entry itself (through the task it frees).
    virtual void drop() = 0;

   protected:
    ~Entry() = default;
  };

  // The registry of the context `executor` belongs to.
  static std::shared_ptr<WaiterRegistry> of(const Executor& executor);

  void add(Entry* entry);
  // True when the entry was still registered, i.e. not dropped by a shutdown.
  bool remove(Entry* entry);
  // Removes the entry and, when it was still registered, runs `finish` (which posts its handler and
  // lets go of its executor) before a shutdown can begin; false when the shutdown dropped it.
  template <class Finish>
  bool complete(Entry* entry, Finish&& finish);
  // Drops every entry, after the completions already under way; later completions find nothing.
  void shut_down();

 private:
  // Held through every completion and through a shutdown, so neither overlaps the other; recursive, as
  // dropping a task may complete other waiters on the same thread.
  std::recursive_mutex completing_;
  std::mutex mutex_;
  std::unordered_set<Entry*> entries_;
};

template <class Finish>
bool WaiterRegistry::complete(Entry* entry, Finish&& finish) {
  std::lock_guard completing(completing_);
  if (!remove(entry)) {
    return false;
  }
  std::forward<Finish>(finish)();
  return true;
}

}  // namespace brelk::rt::detail
