#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <string>

#include "base/error/error.h"
#include "base/runtime/executor.h"

namespace brelk::route {

// Who the router connects to: the target a tunnel names, or an entry server.
enum class Peer { target, entry };

// Name resolution and TCP connections of the router, so tests can place hosts on loopback.
class Dialer {
 public:
  virtual ~Dialer() = default;
  // A socket on the calling coroutine's executor, connected to host:port.
  virtual rt::Task<Result<boost::asio::ip::tcp::socket>> dial(std::string host, std::uint16_t port,
                                                              Peer peer) = 0;
};

// The system's resolver; an entry server is reached on public addresses only, whatever its name
// resolves to.
class DnsDialer final : public Dialer {
 public:
  rt::Task<Result<boost::asio::ip::tcp::socket>> dial(std::string host, std::uint16_t port,
                                                      Peer peer) override;
};

}  // namespace brelk::route
