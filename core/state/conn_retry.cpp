/*
 * Wakes the sync task and changes the status under the state's lock, then publishes once that
 * lock's scope has ended, so that publish can take the lock itself.
 */
#include "core/state/conn_retry.h"

#include "core/state/connection_status.h"

namespace brelk::state {

rt::Task<void> conn_retry(Brelk brelk, Publisher& publisher) {
  {
    auto locked = co_await brelk->lock();
    if (locked->sync_task && locked->sync_task->wake) {
      locked->sync_task->wake();
    }
    if (locked->sync_status && is_down(locked->sync_status->state)) {
      locked->sync_status->state = "connecting";
      locked->sync_status->retry_in_ms = 0;
    }
  }
  co_await publisher.publish();
}

}  // namespace brelk::state
