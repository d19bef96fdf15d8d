/*
 * Opens a WebSocket to the signalling server and carries protobuf messages over it. Connecting
 * runs in a fixed order: build the URL, resolve, connect, ask a proxy for a tunnel if there is
 * one, do the TLS handshake for wss, upgrade to WebSocket, then read the first message. After
 * that, sends go through a queue that a single write loop empties, while each receive reads one
 * message. The queue and its flags are touched only on the strand, which is what lets other
 * threads call send and close.
 */
#include "platform/mediaroom/signal/signal_client.h"

#include <fmt/format.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url.hpp>
#include <deque>
#include <variant>

#include "base/net/proxy_env.h"

namespace brelk::mediaroom {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::use_awaitable;
// Makes an operation return its error code as a value next to its result, so failures can be
// turned into a Result instead of being thrown.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

Error net_error(std::string_view what, const boost::system::error_code& ec) {
  return Error(fmt::format("signal: {}: {}", what, ec.message()));
}

// The session behind SignalClient, over either a plain or a TLS socket. writing_ says that a write
// loop is running, closing_ that no more messages are accepted, and closed_ that the socket has
// been shut. Closing during a write therefore takes two steps: close sets closing_, and the write
// loop shuts the socket when it ends.
class BeastSignalClient final : public SignalClient, public std::enable_shared_from_this<BeastSignalClient> {
 public:
  BeastSignalClient(asio::strand<asio::any_io_executor> strand, std::unique_ptr<asio::ssl::context> tls,
                    std::variant<std::unique_ptr<PlainSocket>, std::unique_ptr<TlsSocket>> socket)
      : strand_(std::move(strand)), tls_(std::move(tls)), socket_(std::move(socket)) {}

  // Serializes on the caller's thread and queues on the strand. A message whose turn on the strand
  // comes after that of close is dropped silently.
  void send(wire::SignalRequest request) override {
    std::string bytes = request.SerializeAsString();
    asio::post(strand_, [self = shared_from_this(), bytes = std::move(bytes)]() mutable {
      if (self->closing_) {
        return;
      }
      self->outbox_.push_back(std::move(bytes));
      // One loop at a time, since a WebSocket stream allows only one outstanding write. A message
      // queued while the loop runs is picked up by that loop.
      if (!self->writing_) {
        self->writing_ = true;
        asio::co_spawn(self->strand_, self->write_loop(), asio::detached);
      }
    });
  }

  asio::awaitable<Result<wire::SignalResponse>> receive() override {
    co_await asio::post(strand_, use_awaitable);
    beast::flat_buffer buffer;
    // Completes with one whole message, however many frames it came in.
    auto [ec, size] = co_await std::visit([&](auto& ws) { return ws->async_read(buffer, kTuple); }, socket_);
    if (ec) {
      co_return std::unexpected(net_error("read", ec));
    }
    wire::SignalResponse response;
    const auto data = buffer.data();
    if (!response.ParseFromArray(data.data(), static_cast<int>(size))) {
      co_return fail("signal: malformed message from the server");
    }
    co_return response;
  }

  void close() override {
    asio::post(strand_, [self = shared_from_this()] {
      if (self->closing_) {
        return;
      }
      self->closing_ = true;
      // What was sent before goes out first (a leave, typically); then the socket closes, which ends
      // a pending read.
      if (!self->writing_) {
        // If a write loop is running, it shuts the socket itself once the queue is empty.
        self->shut();
      }
    });
  }

 private:
  bool is_closed() const override { return closed_.load(); }

  // Closes the TCP socket directly, without a WebSocket close frame.
  void shut() {
    closed_ = true;
    std::visit([](auto& ws) { beast::get_lowest_layer(*ws).close(); }, socket_);
  }

  // Sends the queue front to back until it is empty, a write fails or the socket is closed.
  asio::awaitable<void> write_loop() {
    while (!outbox_.empty() && !closed_) {
      // Moved into a local because the buffer must stay valid until the write completes.
      std::string bytes = std::move(outbox_.front());
      outbox_.pop_front();
      auto [ec, n] = co_await std::visit(
          [&](auto& ws) {
            ws->binary(true);
            return ws->async_write(asio::buffer(bytes), kTuple);
          },
          socket_);
      (void)n;
      if (ec) {
        // After a failed write the remaining messages are given up.
        outbox_.clear();
        break;
      }
    }
    // Nothing suspends between the last look at the queue and this line, so a send on the strand
    // cannot slip in between and leave its message without a loop.
    writing_ = false;
    if (closing_ && !closed_) {
      shut();
    }
  }

  asio::strand<asio::any_io_executor> strand_;
  // Declared before the socket, so that it is destroyed after the TLS stream made from it.
  std::unique_ptr<asio::ssl::context> tls_;
  std::variant<std::unique_ptr<PlainSocket>, std::unique_ptr<TlsSocket>> socket_;
  std::deque<std::string> outbox_;
  bool writing_ = false;
  bool closing_ = false;
  // Atomic because is_closed reads it without going through the strand.
  std::atomic<bool> closed_{false};
};

template <class Socket>
asio::awaitable<Result<void>> handshake(Socket& ws, const std::string& host, const std::string& target) {
  websocket::response_type response;
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& req) { req.set(beast::http::field::user_agent, "brelk-mediaroom"); }));
  auto [ec] = co_await ws.async_handshake(response, host, target, kTuple);
  if (ec) {
    if (response.result_int() != 0 && response.result() != beast::http::status::switching_protocols) {
      co_return fail(Error(fmt::format("signal: server refused the connection: HTTP {} {}",
                                       response.result_int(), response.body()))
                         .context("signal: could not join"));
    }
    co_return std::unexpected(net_error("handshake", ec));
  }
  co_return Result<void>{};
}

// Asks the HTTP proxy at the other end of `stream` for a tunnel to `authority`.
asio::awaitable<Result<void>> open_tunnel(beast::tcp_stream& stream, const std::string& authority,
                                          const std::string& authorization) {
  // The 11 stands for HTTP/1.1. A CONNECT request names host and port as its target, not a path.
  beast::http::request<beast::http::empty_body> request(beast::http::verb::connect, authority, 11);
  request.set(beast::http::field::host, authority);
  if (!authorization.empty()) {
    request.set(beast::http::field::proxy_authorization, authorization);
  }
  if (auto [wec, written] = co_await beast::http::async_write(stream, request, kTuple); wec) {
    co_return std::unexpected(net_error("proxy", wec));
  }
  beast::flat_buffer buffer;
  beast::http::response_parser<beast::http::empty_body> answer;
  answer.skip(true);  // a tunnel's answer has no body: what follows belongs to the tunnel
  if (auto [rec, read] = co_await beast::http::async_read_header(stream, buffer, answer, kTuple); rec) {
    co_return std::unexpected(net_error("proxy", rec));
  }
  if (answer.get().result() != beast::http::status::ok) {
    co_return fail(fmt::format("signal: the proxy refused a tunnel to {}: HTTP {}", authority,
                               answer.get().result_int()));
  }
  co_return Result<void>{};
}

}  // namespace

asio::awaitable<Result<SignalConnected>> SignalClient::connect(asio::any_io_executor executor,
                                                               SignalConnectOptions options) {
  auto url_text = signal_url(options.server_url, options.params);
  if (!url_text) {
    co_return std::unexpected(url_text.error());
  }
  auto url = boost::urls::parse_uri(*url_text);
  const bool secure = url->scheme() == "wss";
  const std::string host = url->host();
  const std::string port = url->has_port() ? std::string(url->port()) : (secure ? "443" : "80");
  std::string target(url->encoded_resource());

  // Signalling takes the process's proxy like the rest of its HTTP, so the connection router carries it
  // while it runs.
  const auto proxy = net::proxy_for(url->scheme(), host);
  // With a proxy only the proxy's name is resolved here; the server's name goes to the proxy in
  // the CONNECT request.
  const std::string& dial_host = proxy ? proxy->host : host;
  auto strand = asio::make_strand(executor);
  asio::ip::tcp::resolver resolver(strand);
  auto [rec, endpoints] = co_await resolver.async_resolve(dial_host, proxy ? proxy->port : port, kTuple);
  if (rec) {
    co_return std::unexpected(net_error("resolve " + dial_host, rec));
  }

  std::unique_ptr<asio::ssl::context> tls;
  std::variant<std::unique_ptr<PlainSocket>, std::unique_ptr<TlsSocket>> socket;
  if (secure) {
    tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    tls->set_default_verify_paths();
    // Has to be set before the TLS stream is created, since the stream takes its verify mode from
    // the context at that point.
    tls->set_verify_mode(asio::ssl::verify_peer);
    socket = std::make_unique<TlsSocket>(strand, *tls);
  } else {
    socket = std::make_unique<PlainSocket>(strand);
  }

  // The same steps serve both socket types. The lambda captures by reference, which holds because
  // it lives until this co_await has finished.
  auto opened = co_await std::visit(
      [&](auto& ws) -> asio::awaitable<Result<void>> {
        auto& tcp = beast::get_lowest_layer(*ws);
        // Set once, so connect, tunnel, TLS handshake and upgrade share one time limit instead of
        // getting one each.
        tcp.expires_after(options.timeout);
        auto [cec, ep] = co_await tcp.async_connect(endpoints, kTuple);
        (void)ep;
        if (cec) {
          co_return std::unexpected(net_error("connect " + dial_host, cec));
        }
        if (proxy) {
          if (auto tunnel = co_await open_tunnel(tcp, host + ":" + port, proxy->authorization); !tunnel) {
            co_return tunnel;
          }
        }
        if constexpr (std::is_same_v<std::decay_t<decltype(*ws)>, TlsSocket>) {
          auto& stream = ws->next_layer();
          // Sent in the clear at the start of the handshake, so that a server with several host
          // names can pick the right certificate.
          if (!SSL_set_tlsext_host_name(stream.native_handle(), host.c_str())) {
            co_return fail("signal: could not set the TLS server name");
          }
          // Checks the certificate against the server's name even when the connection goes through
          // a proxy.
          stream.set_verify_callback(asio::ssl::host_name_verification(host));
          auto [tec] = co_await stream.async_handshake(asio::ssl::stream_base::client, kTuple);
          if (tec) {
            co_return std::unexpected(net_error("TLS handshake", tec));
          }
        }
        auto shaken = co_await handshake(*ws, host + ":" + port, target);
        if (!shaken) {
          co_return shaken;
        }
        // The socket stays open for the session; the WebSocket layer pings on its own.
        tcp.expires_never();
        ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        co_return Result<void>{};
      },
      socket);
  if (!opened) {
    co_return std::unexpected(opened.error());
  }

  auto client = std::make_shared<BeastSignalClient>(strand, std::move(tls), std::move(socket));
  // The first message is read here, so a caller gets a client only once the server has answered.
  auto first = co_await client->receive();
  if (!first) {
    client->close();
    co_return std::unexpected(first.error().context("signal: no answer to the join"));
  }
  co_return SignalConnected{client, std::move(*first)};
}

}  // namespace brelk::mediaroom
