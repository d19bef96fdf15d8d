#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/route/dialer.h"

namespace brelk::entryserver {

// Places every host name on 127.0.0.1 (the port is kept), and remembers what was dialled.
class LoopbackDialer final : public route::Dialer {
 public:
  rt::Task<Result<boost::asio::ip::tcp::socket>> dial(std::string host, std::uint16_t port,
                                                      route::Peer peer) override;

  // "target host:port" or "entry host:port", in order.
  std::vector<std::string> dialled() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> dialled_;
};

}  // namespace brelk::entryserver
