/*
 * Performs one HTTP GET per call as a coroutine: parse the URL, resolve, connect, send, read the
 * header, then read the body in pieces while reporting progress. Network and URL errors become
 * failed results with a message that tells request errors from body errors, whereas an HTTP error
 * status such as 404 is returned as a normal answer.
 */
#include "testing/updates/loopback_transport.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>

namespace brelk::testing_updates {

namespace asio = boost::asio;
namespace http = boost::beast::http;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

update::Task<Result<update::FetchAnswer>> LoopbackTransport::get(std::string url, update::ChunkFn on_chunk) {
  // Counting comes before the URL check, so refused URLs are counted too. counts_ may be null when
  // nobody needs the numbers.
  if (counts_) {
    ++(proxies_off_ ? counts_->direct : counts_->with_proxies);
  }
  // The parsed result only views the characters of url. That parameter is taken by value and so
  // stays alive in the coroutine across the waits below.
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed || parsed->scheme() != "http") {
    co_return fail("error sending request: only http URLs are supported here");
  }
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::resolver resolver(executor);
  auto [resolve_error, endpoints] =
      co_await resolver.async_resolve(parsed->host(), parsed->has_port() ? parsed->port() : "80", kTuple);
  if (resolve_error) {
    co_return fail("error sending request: " + resolve_error.message());
  }
  boost::beast::tcp_stream stream(executor);
  auto [connect_error, endpoint] = co_await stream.async_connect(endpoints, kTuple);
  if (connect_error) {
    co_return fail("error sending request: " + connect_error.message());
  }
  std::string target = parsed->encoded_target().empty() ? "/" : std::string(parsed->encoded_target());
  http::request<http::empty_body> request{http::verb::get, target, 11};
  request.set(http::field::host, parsed->encoded_host_and_port());
  auto [write_error, written] = co_await http::async_write(stream, request, kTuple);
  if (write_error) {
    co_return fail("error sending request: " + write_error.message());
  }
  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Sets a ceiling of 67,108,864 body bytes; a longer body ends the read with an error.
  parser.body_limit(64 * 1024 * 1024);
  // Body bytes that arrive along with the header stay in buffer, so the loop below must go on with
  // the same buffer and parser.
  auto [header_error, header_bytes] = co_await http::async_read_header(stream, buffer, parser, kTuple);
  if (header_error) {
    co_return fail("error sending request: " + header_error.message());
  }
  // Stays empty when the server sends no Content-Length, as with a chunked body.
  std::optional<std::uint64_t> total;
  if (auto length = parser.content_length()) {
    total = *length;
  }
  std::size_t seen = 0;
  while (!parser.is_done()) {
    auto [read_error, read] = co_await http::async_read_some(stream, buffer, parser, kTuple);
    if (read_error) {
      co_return fail("error decoding response body: " + read_error.message());
    }
    // The parser accumulates the body, so each report is the growth since the last read: sizes
    // 1000 and then 2500 report 1000 and 1500. A read that adds no body bytes reports nothing.
    auto size = parser.get().body().size();
    if (size > seen && on_chunk) {
      on_chunk(size - seen, total);
    }
    seen = size;
  }
  auto response = parser.release();
  co_return update::FetchAnswer{static_cast<int>(response.result_int()), std::string(response.reason()),
                                total, std::move(response.body())};
}

}  // namespace brelk::testing_updates
