#include "core/route/connect_proxy.h"

#include <fcntl.h>
#include <openssl/crypto.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <variant>

#include "base/log/log.h"
#include "core/route/entry_tunnel.h"
#include "core/route/limited.h"
#include "core/route/splice.h"
#include "core/route/tls_client.h"

namespace brelk::route {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

constexpr std::string_view kLogTarget = "brelk_core::route";
constexpr std::string_view kEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";

rt::Task<void> answer(tcp::socket& client, http::status status, std::string text) {
  http::response<http::string_body> response(status, 11);
  response.set(http::field::content_type, "text/plain");
  response.set(http::field::connection, "close");
  if (status == http::status::proxy_authentication_required) {
    response.set(http::field::proxy_authenticate, "Basic realm=\"brelk\"");
  }
  response.body() = std::move(text) + "\n";
  response.prepare_payload();
  (void)co_await http::async_write(client, response, asio::as_tuple(asio::use_awaitable));
}

template <class Stream>
rt::Task<Result<void>> send(Stream& stream, std::string_view bytes) {
  auto [error, written] =
      co_await asio::async_write(stream, asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
  if (error) {
    co_return fail(error.message());
  }
  co_return Result<void>();
}

// Hands the client's early bytes on, then copies both ways.
template <class Far>
rt::Task<void> relay(tcp::socket& client, Far& far, std::string_view early) {
  auto sent = co_await send(far, early);
  if (sent) {
    co_await splice(client, far);
  }
}

struct Request {
  http::verb method = http::verb::unknown;
  std::string target;
  std::string authorization;
  std::string early;  // tunnel bytes the client sent right behind its request
};

rt::Task<Result<Request>> read_request(tcp::socket& client) {
  boost::beast::flat_buffer buffer;
  http::request_parser<http::empty_body> parser;
  parser.header_limit(8 * 1024);
  auto [error, read] =
      co_await http::async_read_header(client, buffer, parser, asio::as_tuple(asio::use_awaitable));
  if (error) {
    co_return fail(error.message());
  }
  const auto rest = buffer.data();
  co_return Request{.method = parser.get().method(),
                    .target = std::string(parser.get().target()),
                    .authorization = std::string(parser.get()[http::field::proxy_authorization]),
                    .early = std::string(asio::buffers_begin(rest), asio::buffers_end(rest))};
}

// Reads the request of a connection not yet admitted, listed among those owing one while it is read.
rt::Task<Result<Result<Request>>> read_listed_request(std::shared_ptr<std::list<tcp::socket*>> pending,
                                                      rt::Clock& clock, tcp::socket& client) {
  struct Listed {
    std::shared_ptr<std::list<tcp::socket*>> sockets;
    tcp::socket* socket;
    ~Listed() { std::erase(*sockets, socket); }  // already gone when it was closed as the oldest
  };
  const Listed listed{pending, &client};
  pending->push_back(&client);
  co_return co_await rt::with_timeout(clock, kRequestReadLimit, read_request(client), "timed out");
}

bool same_secret(std::string_view given, std::string_view wanted) {
  return given.size() == wanted.size() && CRYPTO_memcmp(given.data(), wanted.data(), given.size()) == 0;
}

// Keeps the descriptor out of processes the program starts (the web view's among them).
void close_on_exec(int descriptor) {
  ::fcntl(descriptor, F_SETFD, ::fcntl(descriptor, F_GETFD) | FD_CLOEXEC);
}

}  // namespace

struct ConnectProxy::Upstream {
  std::variant<tcp::socket, std::unique_ptr<TlsStream>> stream;
  std::string early;
};

ConnectProxy::ConnectProxy(rt::Executor executor, std::shared_ptr<RouteStatus> status, Dialer& dialer,
                           std::shared_ptr<TlsClient> tls, rt::Clock& clock, ProxyAdmission admission)
    : executor_(executor),
      status_(std::move(status)),
      dialer_(dialer),
      tls_(std::move(tls)),
      clock_(clock),
      admission_(std::move(admission)),
      acceptor_(executor) {}

Result<std::uint16_t> ConnectProxy::listen() {
  boost::system::error_code error;
  const tcp::endpoint local(asio::ip::address_v4::loopback(), 0);
  acceptor_.open(local.protocol(), error);
  if (!error) {
    close_on_exec(acceptor_.native_handle());
    acceptor_.bind(local, error);
  }
  if (!error) {
    acceptor_.listen(asio::socket_base::max_listen_connections, error);
  }
  if (error) {
    return fail("the local proxy cannot listen: " + error.message());
  }
  tasks_.spawn(executor_, accept_loop(), "route proxy");
  return acceptor_.local_endpoint().port();
}

rt::Task<void> ConnectProxy::accept_loop() {
  for (;;) {
    auto [error, client] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
    if (error == asio::error::operation_aborted) {
      co_return;
    }
    if (error) {
      continue;
    }
    close_on_exec(client.native_handle());
    if (pending_->size() >= admission_.max_pending) {
      LOG_DEBUG("route: {} connections owe their request, the oldest is closed", pending_->size());
      pending_->front()->close();  // its read ends, and so does its task
      pending_->pop_front();
    }
    tasks_.spawn(executor_, serve(std::move(client)), "route tunnel");
  }
}

rt::Task<Result<ConnectProxy::Upstream>> ConnectProxy::open_upstream(const Entry& target,
                                                                     const std::string& authority) {
  if (!status_->detour()) {
    auto opened = co_await limited(clock_, kTunnelOpenLimit,
                                   dialer_.dial(target.host, target.port, Peer::target), "connect");
    if (!opened) {
      status_->set_label("direct: " + opened.error().chain_text());
      co_return fail(std::move(opened.error()));
    }
    status_->set_label("direct");
    co_return Upstream{.stream = std::move(*opened), .early = {}};
  }
  std::optional<Error> last;
  for (const auto& entry : status_->entries()) {
    auto opened = co_await limited(clock_, kTunnelOpenLimit,
                                   open_entry_tunnel(dialer_, *tls_, entry, authority), "the tunnel");
    if (opened) {
      status_->set_label("entry server " + entry.authority());
      co_return Upstream{.stream = std::move(opened->stream), .early = std::move(opened->early)};
    }
    status_->set_label("entry server " + entry.authority() + ": " + opened.error().chain_text());
    LOG_WARN("route: entry server {}: {}", entry.authority(), opened.error().chain_text());
    last = std::move(opened.error());
  }
  co_return fail(last.value_or(Error("no entry server is known")));
}

rt::Task<void> ConnectProxy::serve(tcp::socket client) {
  const auto request = co_await read_listed_request(pending_, clock_, client);
  if (!request || !*request) {
    co_return;
  }
  if (!same_secret((*request)->authorization, admission_.authorization)) {
    co_await answer(client, http::status::proxy_authentication_required,
                    "this proxy serves its own program only");
    co_return;
  }
  if (*tunnels_ >= admission_.max_connections) {
    LOG_WARN("route: {} tunnels already open, one more is closed", *tunnels_);
    co_return;
  }
  struct Counted {
    std::shared_ptr<std::size_t> count;
    ~Counted() { --*count; }
  } counted{tunnels_};
  ++*tunnels_;
  if ((*request)->method != http::verb::connect) {
    co_await answer(client, http::status::method_not_allowed, "only CONNECT tunnels are served here");
    co_return;
  }
  const std::string authority = (*request)->target;
  auto target = parse_authority(authority);
  if (!target) {
    co_await answer(client, http::status::bad_request, target.error().chain_text());
    co_return;
  }
  auto upstream = co_await open_upstream(*target, authority);
  if (!upstream) {
    status_->nudge();
    co_await answer(client, http::status::bad_gateway, "tunnel to " + authority + " failed");
    co_return;
  }
  auto answered = co_await send(client, std::string(kEstablished) + upstream->early);
  if (!answered) {
    co_return;
  }
  const std::string& early = (*request)->early;
  if (auto* socket = std::get_if<tcp::socket>(&upstream->stream)) {
    co_await relay(client, *socket, early);
  } else {
    co_await relay(client, *std::get<std::unique_ptr<TlsStream>>(upstream->stream), early);
  }
}

}  // namespace brelk::route
