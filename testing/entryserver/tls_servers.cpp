/*
 * Runs TLS servers for tests, each with one thread driving its own io_context. A derived
 * constructor calls open, the accept loop gives each connection a task, and that task finishes the
 * handshake before calling the derived serve. EntryServer waits for a CONNECT request and relays
 * to the target it names; TlsFront relays to a fixed port at once.
 */
#include "testing/entryserver/tls_servers.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "core/route/entry_list.h"
#include "core/route/splice.h"

namespace brelk::entryserver {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

TlsServer::TlsServer(const TestCertificates& certificates, std::string host)
    : host_(std::move(host)), context_(certificates.server_context(host_)), acceptor_(io_) {
  // Port 0 lets the system pick a free port, which is read back below once bound.
  const tcp::endpoint local(asio::ip::address_v4::loopback(), 0);
  acceptor_.open(local.protocol());
  acceptor_.bind(local);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
}

TlsServer::~TlsServer() {
  close();
}

void TlsServer::open() {
  // The accept loop is spawned before the thread starts, as io_context::run returns once it has no
  // work.
  tasks_.spawn(io_.get_executor(), accept_loop(), "test tls accept");
  thread_ = rt::NamedThread("test-tls", [this] { io_.run(); });
}

// Runs twice, from the derived destructor while `serve` and its members still exist, then from the
// base one; the joinable check covers the second call.
void TlsServer::close() {
  tasks_.abort_all();
  io_.stop();
  if (thread_.joinable()) {
    thread_.join();
  }
}

rt::Task<void> TlsServer::accept_loop() {
  for (;;) {
    auto [error, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
    if (error == asio::error::operation_aborted) {
      co_return;
    }
    if (!error) {
      tasks_.spawn(io_.get_executor(), handshake_and_serve(std::move(socket)), "test tls connection");
    }
  }
}

rt::Task<void> TlsServer::handshake_and_serve(tcp::socket socket) {
  route::TlsStream stream(std::move(socket), context_);
  auto [error] =
      co_await stream.async_handshake(asio::ssl::stream_base::server, asio::as_tuple(asio::use_awaitable));
  if (!error) {
    co_await serve(stream);
  }
}

EntryServer::EntryServer(const TestCertificates& certificates, std::string host)
    : TlsServer(certificates, std::move(host)) {
  open();
}

EntryServer::~EntryServer() {
  close();
}

std::vector<std::string> EntryServer::tunnels() const {
  std::lock_guard lock(mutex_);
  return tunnels_;
}

rt::Task<void> EntryServer::serve(route::TlsStream& stream) {
  boost::beast::flat_buffer buffer;
  http::request_parser<http::empty_body> parser;
  auto [read_error, read] =
      co_await http::async_read_header(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
  auto target = route::parse_authority(std::string(parser.get().target()));
  if (read_error || parser.get().method() != http::verb::connect || !target) {
    co_return;
  }
  auto far = co_await dialer_.dial(target->host, target->port, route::Peer::target);
  if (!far) {
    http::response<http::empty_body> refused(http::status::bad_gateway, 11);
    (void)co_await http::async_write(stream, refused, asio::as_tuple(asio::use_awaitable));
    co_return;
  }
  {
    // Recorded before the answer goes out, so a client that has read the 200 finds its tunnel
    // listed.
    std::lock_guard lock(mutex_);
    tunnels_.push_back(std::string(parser.get().target()));
  }
  constexpr std::string_view kEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";
  auto [answer_error, answered] =
      co_await asio::async_write(stream, asio::buffer(kEstablished), asio::as_tuple(asio::use_awaitable));
  // Reading the header may have pulled in bytes sent right behind it: of 300 read with a 120-byte
  // header, 180 stay in the buffer. They go to the target first, because the relay is not given
  // the buffer.
  const auto early = buffer.data();
  auto [early_error, passed] = co_await asio::async_write(*far, early, asio::as_tuple(asio::use_awaitable));
  if (!answer_error && !early_error) {
    co_await route::splice(stream, *far);
  }
}

TlsFront::TlsFront(const TestCertificates& certificates, std::string host, std::uint16_t backend_port)
    : TlsServer(certificates, std::move(host)), backend_port_(backend_port) {
  open();
}

TlsFront::~TlsFront() {
  close();
}

rt::Task<void> TlsFront::serve(route::TlsStream& stream) {
  // The name is only a label in the dialer's log, as the connection goes to loopback whatever the
  // host.
  auto backend = co_await dialer_.dial("backend", backend_port_, route::Peer::target);
  if (backend) {
    co_await route::splice(stream, *backend);
  }
}

}  // namespace brelk::entryserver
