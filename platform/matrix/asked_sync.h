#pragma once

#include <memory>

#include "base/runtime/channel.h"
#include "base/runtime/executor.h"
#include "base/runtime/task.h"
#include "platform/matrix/sync.h"

namespace brelk::matrix {

// A session's first sync request, sent before the session is ready to process its answer: a new
// device's as soon as the login is accepted (a large account's answer takes the server seconds to make,
// and the device's stores and encryption open meanwhile), a saved session's as soon as its stores are open
// (its long-poll runs while the token is checked and the encryption opens). Only the request goes early;
// the answer is processed where the first sync would have made the request.
class AskedSync {
 public:
  // Sends the first request from `since` (the stored token; none for a new device) at once on `executor`.
  static std::shared_ptr<AskedSync> ask(rt::Executor executor, std::shared_ptr<Client> client,
                                        SyncLoopOptions options, std::optional<std::string> since);
  struct Made {};  // only `ask` makes one
  AskedSync(Made, rt::OneshotReceiver<Result<json>> receiver, std::optional<std::string> since)
      : receiver_(std::move(receiver)), since_(std::move(since)) {}
  // Ends the request if it is still on its way.
  ~AskedSync();
  AskedSync(const AskedSync&) = delete;
  AskedSync& operator=(const AskedSync&) = delete;

  // The checked answer, as `request_sync` gives it; taken once.
  Task<Result<json>> answer();
  // The token the request went from.
  const std::optional<std::string>& since() const { return since_; }

 private:
  rt::OneshotReceiver<Result<json>> receiver_;
  std::optional<std::string> since_;
  rt::TaskHandle request_;
};

}  // namespace brelk::matrix
