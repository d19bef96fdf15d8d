#include "core/route/router.h"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

#include "base/env/env.h"
#include "base/log/log.h"
#include "base/net/proxy_env.h"
#include "core/route/path_check.h"
#include "core/route/tls_client.h"

namespace brelk::route {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

constexpr std::string_view kLogTarget = "brelk_core::route";
constexpr std::chrono::seconds kSelfTestLimit{5};

// The proxy variables whose presence means the process already goes through a proxy.
constexpr std::string_view kProxyVariables[] = {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"};

bool process_has_proxy() {
  for (auto name : kProxyVariables) {
    if (auto value = env::get(name); value && !value->empty()) {
      return true;
    }
  }
  return false;
}

constexpr std::string_view kProxyUser = "brelk";

// A fresh secret a run: only processes the program hands its variables to know it.
Result<std::string> run_secret() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return fail("no random bytes for the proxy's credential");
  }
  std::string hex;
  for (auto byte : bytes) {
    hex += fmt::format("{:02x}", byte);
  }
  return hex;
}

rt::Task<Result<unsigned>> ask_refused_request(std::uint16_t port, std::string authorization) {
  auto executor = co_await asio::this_coro::executor;
  tcp::socket socket(executor);
  auto [connect_error] = co_await socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port),
                                                       asio::as_tuple(asio::use_awaitable));
  if (connect_error) {
    co_return fail(connect_error.message());
  }
  http::request<http::empty_body> request(http::verb::get, "/", 11);
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::proxy_authorization, authorization);
  auto [write_error, written] =
      co_await http::async_write(socket, request, asio::as_tuple(asio::use_awaitable));
  if (write_error) {
    co_return fail(write_error.message());
  }
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  auto [read_error, read] =
      co_await http::async_read(socket, buffer, response, asio::as_tuple(asio::use_awaitable));
  if (read_error) {
    co_return fail(read_error.message());
  }
  co_return response.result_int();
}

}  // namespace

Router::Router(RouterSetup setup) : setup_(std::move(setup)), work_(io_.get_executor()) {}

Result<std::unique_ptr<Router>> Router::start(RouterSetup setup) {
  std::unique_ptr<Router> router(new Router(std::move(setup)));
  if (auto begun = router->begin(); !begun) {
    return fail(std::move(begun.error()));
  }
  return router;
}

Result<void> Router::begin() {
  auto tls = TlsClient::make(setup_.extra_roots);
  if (!tls) {
    return fail(std::move(tls.error()));
  }
  auto secret = run_secret();
  if (!secret) {
    return fail(std::move(secret.error()));
  }
  secret_ = std::move(*secret);
  const auto executor = io_.get_executor();
  proxy_ = std::make_unique<ConnectProxy>(
      executor, status_, *setup_.dialer, *tls, setup_.clock,
      ProxyAdmission{.authorization = net::basic_proxy_authorization(kProxyUser, secret_)});
  auto port = proxy_->listen();
  if (!port) {
    return fail(std::move(port.error()));
  }
  port_ = *port;
  tasks_.spawn(executor,
               run_route_supervisor(status_, std::make_shared<DirectPathCheck>(*setup_.dialer, *tls),
                                    EntryCache(setup_.state_folder), setup_.clock, setup_.times),
               "route supervisor");
  thread_ = rt::NamedThread("brelk-route", [this] { io_.run(); });
  return {};
}

Router::~Router() {
  tasks_.abort_all();
  io_.stop();
  if (thread_.joinable()) {
    thread_.join();
  }
}

std::string Router::proxy_url() const {
  return "http://" + std::string(kProxyUser) + ":" + secret_ + "@127.0.0.1:" + std::to_string(port_);
}

Result<void> Router::self_test() const {
  asio::io_context io;
  auto answer = asio::co_spawn(
      io, ask_refused_request(port_, net::basic_proxy_authorization(kProxyUser, secret_)), asio::use_future);
  io.run_for(kSelfTestLimit);
  if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return fail("the local proxy did not answer");
  }
  auto status = answer.get();
  if (!status) {
    return fail("the local proxy did not answer: " + status.error().chain_text());
  }
  if (*status != static_cast<unsigned>(http::status::method_not_allowed)) {
    return fail("the local proxy answered HTTP " + std::to_string(*status));
  }
  return {};
}

std::unique_ptr<Router> start_router(const std::filesystem::path& state_folder, RouterWorld world) {
  if (process_has_proxy() || world.desktop_proxy_in_use()) {
    LOG_INFO("route: the system has its own proxy, staying out of the way");
    return nullptr;
  }
  auto router = Router::start(RouterSetup{.state_folder = state_folder,
                                          .dialer = std::move(world.dialer),
                                          .extra_roots = std::move(world.extra_roots),
                                          .clock = world.clock});
  if (!router) {
    LOG_WARN("route: off, connections go directly: {}", router.error().chain_text());
    return nullptr;
  }
  if (auto tested = (*router)->self_test(); !tested) {
    LOG_WARN("route: off, connections go directly: {}", tested.error().chain_text());
    return nullptr;
  }
  // HTTPS (and secure WebSockets) only: the proxy serves CONNECT tunnels, which entry servers relay;
  // plain http:// stays direct.
  world.set_variable("HTTPS_PROXY", (*router)->proxy_url());
  world.set_variable("NO_PROXY", "localhost,127.0.0.1,::1");
  LOG_INFO("route: local proxy on 127.0.0.1:{}", (*router)->port());
  return std::move(*router);
}

}  // namespace brelk::route
