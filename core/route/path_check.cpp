#include "core/route/path_check.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "core/route/entry_list.h"
#include "core/route/tls_client.h"

namespace brelk::route {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;

constexpr std::size_t kBodyLimit = 64 * 1024;

bool success(unsigned status) {
  return status >= 200 && status < 300;
}

using PathAnswer = DirectPathCheck::Answer;

template <typename Stream>
rt::Task<Result<PathAnswer>> get_over(Stream& stream, const std::string& authority, const std::string& path) {
  http::request<http::empty_body> request(http::verb::get, path, 11);
  request.set(http::field::host, authority);
  request.set(http::field::connection, "close");
  auto [write_error, written] =
      co_await http::async_write(stream, request, asio::as_tuple(asio::use_awaitable));
  if (write_error) {
    co_return fail(path + ": " + write_error.message());
  }
  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kBodyLimit);
  auto [read_error, read] =
      co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
  if (read_error) {
    co_return fail(path + ": " + read_error.message());
  }
  auto response = parser.release();
  co_return PathAnswer{.status = response.result_int(), .body = std::move(response.body())};
}

}  // namespace

rt::Task<Result<DirectPathCheck::Answer>> DirectPathCheck::get(WatchedHost host, std::string path) {
  auto place = parse_authority(host.authority);
  if (!place) {
    co_return fail(std::move(place.error()));
  }
  auto socket = co_await dialer_.dial(place->host, place->port, Peer::target);
  if (!socket) {
    co_return fail(std::move(socket.error()));
  }
  if (!host.tls) {
    co_return co_await get_over(*socket, host.authority, path);
  }
  auto stream = co_await tls_->handshake(std::move(*socket), place->host);
  if (!stream) {
    co_return fail(std::move(stream.error()));
  }
  co_return co_await get_over(**stream, host.authority, path);
}

rt::Task<Result<void>> DirectPathCheck::probe(WatchedHost host) {
  // Any answer over a verified connection shows the path is open, whatever the host thinks of the path.
  auto answer = co_await get(std::move(host), "/_zorv/probe");
  if (!answer) {
    co_return fail(std::move(answer.error()));
  }
  co_return Result<void>();
}

rt::Task<Result<std::string>> DirectPathCheck::entry_list(WatchedHost host) {
  auto answer = co_await get(std::move(host), "/_zorv/entries.json");
  if (!answer) {
    co_return fail(std::move(answer.error()));
  }
  if (!success(answer->status)) {
    co_return fail("/_zorv/entries.json: HTTP " + std::to_string(answer->status));
  }
  co_return std::move(answer->body);
}

}  // namespace brelk::route
