/*
 * Starts and stops the server double, whose network work runs as coroutines on one io context.
 * start validates the settings and calls listen, which binds the port, queues the accept and
 * speaker loops and then starts the thread that runs them. Destruction posts shutdown to that same
 * context and joins the thread, so the participants and rooms are cleared where the coroutines
 * run.
 */
#include "testing/mediaserver/media_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "testing/mediaserver/server_state.h"

namespace brelk::mediaserver {

Result<std::unique_ptr<MediaServer>> MediaServer::start(MediaServerSettings settings) {
  if (settings.api_secret.empty()) {
    return fail("mediaserver: an API secret is required");
  }
  auto server = std::make_unique<Server>(std::move(settings));
  if (auto ok = server->listen(); !ok) {
    return std::unexpected(ok.error());
  }
  return server;
}

// The id depends on nothing but the prefix and `n`: the same pair gives the same 12 characters
// after the prefix, so callers need a fresh `n` for a distinct id.
std::string random_id(std::string_view prefix, std::uint64_t n) {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::string out(prefix);
  std::uint64_t x = n * 0x9E3779B97F4A7C15ull + 0x1234567;
  for (int i = 0; i < 12; ++i) {
    out.push_back(kAlphabet[x % (sizeof(kAlphabet) - 1)]);
    x = x / (sizeof(kAlphabet) - 1) + (x << 7) + n;
  }
  return out;
}

Server::~Server() {
  // shutdown has to be posted before the thread is joined, since it is what stops the context.
  // When listen failed no thread was started, hence the joinable check.
  asio::post(io_, [this] { shutdown(); });
  work_.reset();
  if (thread_.joinable()) {
    thread_.join();
  }
}

Result<void> Server::listen() {
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(settings_.bind_address, ec);
  if (ec) {
    return fail("mediaserver: bad bind address");
  }
  asio::ip::tcp::endpoint endpoint(address, settings_.port);
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec)
    acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec)
    acceptor_.bind(endpoint, ec);
  if (!ec)
    acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return fail("mediaserver: cannot listen: " + ec.message());
  }
  // Read back from the socket, because with a port of 0 the system picks one.
  port_ = acceptor_.local_endpoint().port();
  asio::co_spawn(io_, accept_loop(), asio::detached);
  asio::co_spawn(io_, speaker_loop(), asio::detached);
  thread_ = std::thread([this] { io_.run(); });
  return {};
}

asio::awaitable<void> Server::accept_loop() {
  for (;;) {
    auto [ec, socket] = co_await acceptor_.async_accept(kTuple);
    if (ec) {
      co_return;
    }
    asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
  }
}

void Server::shutdown() {
  stopping_ = true;
  boost::system::error_code ec;
  acceptor_.close(ec);
  for (auto& [sid, p] : participants_) {
    if (p->session) {
      p->session->close();
    }
  }
  participants_.clear();
  rooms_.clear();
  io_.stop();
}

}  // namespace brelk::mediaserver
