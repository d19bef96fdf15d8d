#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "core/route/dialer.h"
#include "core/route/route_status.h"

namespace brelk::route {

class TlsClient;

// Who the proxy serves. Loopback is open to every local user, so a client proves it is one of the
// program's own with the per-run credential the program hands its clients through HTTPS_PROXY.
struct ProxyAdmission {
  std::string authorization;          // the exact Proxy-Authorization value, "Basic <base64 of user:secret>"
  std::size_t max_connections = 256;  // admitted tunnels
  // Connections still owing their request. Any local user can open these, so past the cap the oldest
  // goes: the program's own clients send their request at once and never wait behind idle ones.
  std::size_t max_pending = 64;
};

// The local HTTP CONNECT proxy: each tunnel goes straight to its target, or, while the status says
// detour, through the first entry server that takes it. It keeps the status's label about the path in
// use and nudges the supervisor when a path fails; which path the supervisor probes is not its say. A
// request without the admission's credential is answered 407 and any other than CONNECT 405; an
// admitted tunnel past the cap is closed at once.
class ConnectProxy {
 public:
  ConnectProxy(rt::Executor executor, std::shared_ptr<RouteStatus> status, Dialer& dialer,
               std::shared_ptr<TlsClient> tls, rt::Clock& clock, ProxyAdmission admission);

  // Listens on 127.0.0.1 on a port of the system's choosing, and answers until destroyed.
  Result<std::uint16_t> listen();

 private:
  struct Upstream;

  rt::Task<void> accept_loop();
  rt::Task<void> serve(boost::asio::ip::tcp::socket client);
  rt::Task<Result<Upstream>> open_upstream(const Entry& target, const std::string& authority);

  rt::Executor executor_;
  std::shared_ptr<RouteStatus> status_;
  Dialer& dialer_;
  std::shared_ptr<TlsClient> tls_;
  rt::Clock& clock_;
  ProxyAdmission admission_;
  // Admitted tunnels, and the sockets still owing their request, oldest first; touched on the proxy's
  // single-threaded executor only and shared with each connection's task, whose frame may outlive the
  // proxy.
  std::shared_ptr<std::size_t> tunnels_ = std::make_shared<std::size_t>(0);
  std::shared_ptr<std::list<boost::asio::ip::tcp::socket*>> pending_ =
      std::make_shared<std::list<boost::asio::ip::tcp::socket*>>();
  boost::asio::ip::tcp::acceptor acceptor_;
  rt::TaskSet tasks_;
};

inline constexpr std::chrono::seconds kTunnelOpenLimit{15};
// The program's clients send their request with the connection; only a stalling peer needs longer.
inline constexpr std::chrono::seconds kRequestReadLimit{5};

}  // namespace brelk::route
