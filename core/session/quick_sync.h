#pragma once

#include <chrono>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "platform/matrix/asked_sync.h"
#include "platform/matrix/client.h"

namespace brelk::session {

inline constexpr std::chrono::milliseconds kQuickSyncPoll{500};

// One sync at once with a short long-poll, so a change just made on the server is in the client's
// stores before the next UI update. Logs and retries nothing.
rt::Task<Result<void>> quick_sync(matrix::Client& client);

// A session's first quick sync from `since` (none for a new device), asked before its stores are
// attached; the session's first quick sync takes its answer once they are (see
// SyncContext::hand_over_first_sync).
std::shared_ptr<matrix::AskedSync> ask_first_quick_sync(rt::Executor executor,
                                                        std::shared_ptr<matrix::Client> client,
                                                        std::optional<std::string> since);

}  // namespace brelk::session
