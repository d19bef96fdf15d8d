#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "base/error/error.h"
#include "platform/mediaroom/signal/signal_url.h"
#include "platform/mediaroom/wire/signal.pb.h"

namespace brelk::mediaroom {

class SignalClient;

struct SignalConnectOptions {
  std::string server_url{};
  SignalUrlParams params{};
  std::chrono::milliseconds timeout{10'000};
};

struct SignalConnected {
  std::shared_ptr<SignalClient> client;
  // The server's first message: the join answer, or the reconnect answer when resuming.
  wire::SignalResponse first;
};

// One signalling session over a WebSocket (binary protobuf messages). Reads happen on one coroutine at
// a time; sends may come from any thread (the media engine's threads send trickle candidates) and go
// out in call order.
class SignalClient {
 public:
  virtual ~SignalClient() = default;

  // Opens the socket and waits for the server's first message. An HTTP refusal at the upgrade (a bad
  // token, an unknown room) is an error with the status and the server's text.
  static boost::asio::awaitable<Result<SignalConnected>> connect(boost::asio::any_io_executor executor,
                                                                 SignalConnectOptions options);

  virtual void send(wire::SignalRequest request) = 0;
  virtual boost::asio::awaitable<Result<wire::SignalResponse>> receive() = 0;
  // Sends what is queued, then closes the socket; a pending receive ends with an error. Safe from any
  // thread, more than once.
  virtual void close() = 0;
  // True once the socket is closed.
  virtual bool is_closed() const = 0;
};

}  // namespace brelk::mediaroom
