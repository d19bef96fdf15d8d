#pragma once

// One signalling WebSocket of the server double, shared by the files that implement the server and
// nothing else.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/mediaroom/wire/signal.pb.h"

namespace brelk::mediaserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace wire = brelk::mediaroom::wire;
inline constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// Lives on the server's single thread.
class Session : public std::enable_shared_from_this<Session> {
 public:
  explicit Session(websocket::stream<beast::tcp_stream> ws) : ws_(std::move(ws)) { ws_.binary(true); }

  void send(const wire::SignalResponse& response);
  asio::awaitable<std::optional<wire::SignalRequest>> receive();
  void close();
  // Closes once everything queued so far has been written, so a last message (a leave) is not cut off.
  void close_when_sent();
  bool closed() const { return closed_; }

 private:
  static asio::awaitable<void> write_loop(std::shared_ptr<Session> self);

  websocket::stream<beast::tcp_stream> ws_;
  std::deque<std::string> outbox_;
  bool writing_ = false;
  bool closed_ = false;
  bool close_when_sent_ = false;
};

}  // namespace brelk::mediaserver
