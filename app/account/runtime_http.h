#pragma once

#include <memory>
#include <mutex>

#include "platform/http/client.h"

namespace brelk::app {

// An HTTP client made on first use on the executor of the coroutine that sends, so commands can be
// bound before the runtime exists.
class RuntimeHttp final : public http::Sender {
 public:
  http::Task<Result<http::Response>> send(http::Request request) override;

 private:
  std::mutex mutex_;
  std::shared_ptr<http::Client> client_;
};

}  // namespace brelk::app
