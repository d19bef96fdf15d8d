#pragma once

#include <memory>

#include "base/runtime/channel.h"
#include "base/runtime/executor.h"
#include "base/runtime/task.h"
#include "platform/matrix/sync.h"

namespace brelk::matrix {

// A new device's first sync request, sent as soon as the login is accepted: a large account's answer
// takes the server seconds to make, and the device's stores and encryption open meanwhile. Only the
// request goes early; the answer is processed where the first sync would have made the request.
class AskedSync {
 public:
  // Sends the first request (from no token) at once on `executor`.
  static std::shared_ptr<AskedSync> ask(rt::Executor executor, std::shared_ptr<Client> client,
                                        SyncLoopOptions options);
  struct Made {};  // only `ask` makes one
  AskedSync(Made, rt::OneshotReceiver<Result<json>> receiver) : receiver_(std::move(receiver)) {}
  // Ends the request if it is still on its way.
  ~AskedSync();
  AskedSync(const AskedSync&) = delete;
  AskedSync& operator=(const AskedSync&) = delete;

  // The checked answer, as `request_sync` gives it; taken once.
  Task<Result<json>> answer();

 private:
  rt::OneshotReceiver<Result<json>> receiver_;
  rt::TaskHandle request_;
};

}  // namespace brelk::matrix
