/*
 * Sends requests through a single HTTP client, made by the first call on that call's executor and
 * shared by later ones.
 */
#include "app/account/runtime_http.h"

#include <boost/asio/this_coro.hpp>

namespace brelk::app {

http::Task<Result<http::Response>> RuntimeHttp::send(http::Request request) {
  auto executor = co_await boost::asio::this_coro::executor;
  std::shared_ptr<http::Client> client;
  {
    std::lock_guard lock(mutex_);
    if (!client_) {
      client_ = std::make_shared<http::Client>(executor);
    }
    // Copied under the lock and used after it, so the mutex isn't held across the `co_await`.
    client = client_;
  }
  co_return co_await client->send(std::move(request));
}

}  // namespace brelk::app
