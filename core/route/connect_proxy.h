#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>

#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "core/route/dialer.h"
#include "core/route/route_status.h"

namespace brelk::route {

class TlsClient;

// The local HTTP CONNECT proxy: each tunnel goes straight to its target, or, while the status says
// detour, through the first entry server that takes it. It keeps the status's label about the path in
// use and nudges the supervisor when a path fails; which path the supervisor probes is not its say. Any
// other request is answered 405.
class ConnectProxy {
 public:
  ConnectProxy(rt::Executor executor, std::shared_ptr<RouteStatus> status, Dialer& dialer,
               std::shared_ptr<TlsClient> tls, rt::Clock& clock);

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
  boost::asio::ip::tcp::acceptor acceptor_;
  rt::TaskSet tasks_;
};

inline constexpr std::chrono::seconds kTunnelOpenLimit{15};
inline constexpr std::chrono::seconds kRequestReadLimit{30};

}  // namespace brelk::route
