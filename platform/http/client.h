#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <string>

#include "base/error/error.h"
#include "platform/http/message.h"
#include "platform/http/proxy.h"

namespace brelk::http {

template <class T = void>
using Task = boost::asio::awaitable<T>;

// What code that makes HTTP requests depends on, so it can be handed a double.
class Sender {
 public:
  virtual ~Sender() = default;
  // Any HTTP status is a response; only transport failures are errors: "timed out",
  // "error sending request: <detail>", or "cancelled", each of kind `TransportFailure`.
  virtual Task<Result<Response>> send(Request request) = 0;
};

struct ClientOptions {
  ProxySettings proxy{};
  bool http2 = true;            // offered through ALPN on TLS connections
  std::string user_agent{};     // empty: product name and version
  std::string trusted_roots{};  // a PEM file of roots trusted instead of the system's; empty: the system's
};

// An HTTP client on libcurl's multi interface, its sockets and timers driven by the executor.
// Transfers share connections. Destroying the client ends its transfers with "cancelled".
class Client final : public Sender {
 public:
  explicit Client(boost::asio::any_io_executor executor, ClientOptions options = {});
  ~Client() override;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Task<Result<Response>> send(Request request) override;

 private:
  class Engine;
  std::shared_ptr<Engine> engine_;
};

}  // namespace brelk::http
