/*
 * Answers each request with what the test's handler returns, after an optional delay, or resets
 * the connection instead. The constructor binds, queues the accept loop and starts one thread;
 * accept() spawns a serve() coroutine per connection, which reads, calls the handler and writes
 * until the connection ends. The coroutines share that one thread, so a handler that blocks holds
 * up every connection, and state it shares with the test's own thread needs synchronization.
 */
#pragma once

// A small Beast HTTP/1.1 server on 127.0.0.1 with an ephemeral port for tests of the client.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace brelk::http::testing {

namespace beast = boost::beast;
namespace asio = boost::asio;

using ServerRequest = beast::http::request<beast::http::string_body>;
using ServerResponse = beast::http::response<beast::http::string_body>;

struct Reply {
  ServerResponse response;
  // Waited for on a timer, so other connections are served meanwhile.
  std::chrono::milliseconds delay{0};
  bool reset = false;  // reset the connection instead of answering
};

inline Reply text_reply(unsigned status, std::string body) {
  // 11 is Beast's way to write HTTP/1.1.
  ServerResponse response{static_cast<beast::http::status>(status), 11};
  response.set(beast::http::field::content_type, "text/plain");
  response.body() = std::move(body);
  return {std::move(response)};
}

class TestServer {
 public:
  using Handler = std::function<Reply(const ServerRequest&)>;

  explicit TestServer(Handler handler)
      : handler_(std::move(handler)), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    // Work first, thread second: run() with nothing queued would return at once.
    asio::co_spawn(io_, accept(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~TestServer() {
    // Makes run() return without waiting for open connections or delays. The join then has to
    // finish before the members the thread uses are destroyed.
    io_.stop();
    thread_.join();
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Asks the socket, because binding to port 0 lets the system pick the number.
  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  std::string url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port()) + std::string(path);
  }

 private:
  asio::awaitable<void> accept() {
    for (;;) {
      auto socket = co_await acceptor_.async_accept(asio::use_awaitable);
      asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(asio::ip::tcp::socket socket) {
    // Kept across requests: one read may also take in the start of the next request, which the
    // next async_read then needs.
    beast::flat_buffer buffer;
    try {
      for (;;) {
        ServerRequest request;
        co_await beast::http::async_read(socket, buffer, request, asio::use_awaitable);
        Reply reply = handler_(request);
        if (reply.reset) {
          // Lingering with a zero timeout makes close() send a reset rather than end the
          // connection in the normal way.
          socket.set_option(asio::socket_base::linger(true, 0));
          socket.close();
          co_return;
        }
        if (reply.delay.count() > 0) {
          asio::steady_timer timer(io_, reply.delay);
          co_await timer.async_wait(asio::use_awaitable);
        }
        reply.response.keep_alive(request.keep_alive());
        // Sets the length headers from the body, so the body must be final by now.
        reply.response.prepare_payload();
        co_await beast::http::async_write(socket, reply.response, asio::use_awaitable);
        if (!request.keep_alive())
          break;
      }
    } catch (const std::exception&) {
      // The peer went away.
    }
  }

  Handler handler_;
  // Declared before acceptor_, which is built on it and must be destroyed first.
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

}  // namespace brelk::http::testing
