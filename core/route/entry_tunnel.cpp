#include "core/route/entry_tunnel.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace brelk::route {

namespace asio = boost::asio;
namespace http = boost::beast::http;

rt::Task<Result<EntryTunnel>> open_entry_tunnel(Dialer& dialer, TlsClient& tls, const Entry& entry,
                                                const std::string& target) {
  auto socket = co_await dialer.dial(entry.host, entry.port, Peer::entry);
  if (!socket) {
    co_return fail(std::move(socket.error()));
  }
  auto stream = co_await tls.handshake(std::move(*socket), entry.host);
  if (!stream) {
    co_return fail(std::move(stream.error()));
  }
  http::request<http::empty_body> request(http::verb::connect, target, 11);
  request.set(http::field::host, target);
  auto [write_error, written] =
      co_await http::async_write(**stream, request, asio::as_tuple(asio::use_awaitable));
  if (write_error) {
    co_return fail("CONNECT: " + write_error.message());
  }
  boost::beast::flat_buffer buffer;
  http::response_parser<http::empty_body> parser;
  parser.skip(true);  // a CONNECT answer has no body: what follows is the tunnel
  auto [read_error, read] =
      co_await http::async_read_header(**stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
  if (read_error) {
    co_return fail("CONNECT: " + read_error.message());
  }
  if (parser.get().result_int() != 200) {
    co_return fail("CONNECT refused with HTTP " + std::to_string(parser.get().result_int()));
  }
  const auto rest = buffer.data();
  co_return EntryTunnel{.stream = std::move(*stream),
                        .early = std::string(asio::buffers_begin(rest), asio::buffers_end(rest))};
}

}  // namespace brelk::route
