#include "core/route/dialer.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <vector>

#include "core/route/entry_list.h"

namespace brelk::route {

namespace asio = boost::asio;
using asio::ip::tcp;

rt::Task<Result<tcp::socket>> DnsDialer::dial(std::string host, std::uint16_t port, Peer peer) {
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  auto [resolve_error, results] =
      co_await resolver.async_resolve(host, std::to_string(port), asio::as_tuple(asio::use_awaitable));
  if (resolve_error) {
    co_return fail(host + ": " + resolve_error.message());
  }
  std::vector<tcp::endpoint> endpoints;
  for (const auto& result : results) {
    if (peer == Peer::target || is_public_address(result.endpoint().address())) {
      endpoints.push_back(result.endpoint());
    }
  }
  if (endpoints.empty()) {
    co_return fail(host + " resolves to no public address");
  }
  tcp::socket socket(executor);
  auto [connect_error, ignored] =
      co_await asio::async_connect(socket, endpoints, asio::as_tuple(asio::use_awaitable));
  if (connect_error) {
    co_return fail(host + ": " + connect_error.message());
  }
  co_return std::move(socket);
}

}  // namespace brelk::route
