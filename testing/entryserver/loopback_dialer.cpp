/*
 * Connects every dial to the loopback address at the requested port and logs the names asked for,
 * so no DNS lookup takes place.
 */
#include "testing/entryserver/loopback_dialer.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace brelk::entryserver {

namespace asio = boost::asio;
using asio::ip::tcp;

rt::Task<Result<tcp::socket>> LoopbackDialer::dial(std::string host, std::uint16_t port, route::Peer peer) {
  {
    // The entry goes in before connecting, so a refused dial is listed too; the block frees the
    // mutex before the coroutine can suspend.
    std::lock_guard lock(mutex_);
    dialled_.push_back((peer == route::Peer::entry ? "entry " : "target ") + host + ":" +
                       std::to_string(port));
  }
  tcp::socket socket(co_await asio::this_coro::executor);
  auto [error] = co_await socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port),
                                               asio::as_tuple(asio::use_awaitable));
  if (error) {
    co_return fail(host + ": " + error.message());
  }
  co_return std::move(socket);
}

std::vector<std::string> LoopbackDialer::dialled() const {
  std::lock_guard lock(mutex_);
  return dialled_;
}

}  // namespace brelk::entryserver
