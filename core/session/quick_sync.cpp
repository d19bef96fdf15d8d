#include "core/session/quick_sync.h"

#include "platform/matrix/sync_context.h"

namespace brelk::session {

rt::Task<Result<void>> quick_sync(matrix::Client& client) {
  auto sync = client.sync_context();
  if (!sync) {
    co_return fail("the client has no stores");
  }
  auto synced = co_await sync->sync_once(client, {.timeout = kQuickSyncPoll});
  if (!synced) {
    co_return fail(synced.error().context("sync"));
  }
  co_return Result<void>();
}

}  // namespace brelk::session
