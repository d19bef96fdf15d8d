#pragma once

#include <memory>
#include <mutex>
#include <unordered_set>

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
  void shut_down();

 private:
  std::mutex mutex_;
  std::unordered_set<Entry*> entries_;
};

}  // namespace brelk::rt::detail
