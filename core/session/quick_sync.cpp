/*
 * Runs single syncs with the 500 ms long-poll of kQuickSyncPoll, either through the client's own
 * sync context or as a request asked ahead of it. Both take their options from one helper, so the
 * two requests wait equally long.
 */
#include "core/session/quick_sync.h"

#include "platform/matrix/sync_context.h"

namespace brelk::session {

namespace {

matrix::SyncLoopOptions quick_sync_options() {
  return {.timeout = kQuickSyncPoll};
}

}  // namespace

rt::Task<Result<void>> quick_sync(matrix::Client& client) {
  auto sync = client.sync_context();
  // A client without a sync context is an ordinary failure for the caller, not a crash.
  if (!sync) {
    co_return fail("the client has no stores");
  }
  auto synced = co_await sync->sync_once(client, quick_sync_options());
  if (!synced) {
    co_return fail(synced.error().context("sync"));
  }
  co_return Result<void>();
}

std::shared_ptr<matrix::AskedSync> ask_first_quick_sync(rt::Executor executor,
                                                        std::shared_ptr<matrix::Client> client,
                                                        std::optional<std::string> since) {
  return matrix::AskedSync::ask(std::move(executor), std::move(client), quick_sync_options(),
                                std::move(since));
}

}  // namespace brelk::session
