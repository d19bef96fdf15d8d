#pragma once

#include <memory>
#include <string>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "core/route/dialer.h"
#include "core/route/route_status.h"

namespace brelk::route {

class TlsClient;

// The supervisor's direct requests to the homeserver host.
class PathCheck {
 public:
  virtual ~PathCheck() = default;
  // Succeeds when "/_zorv/probe" gets an answer over the direct path.
  virtual rt::Task<Result<void>> probe(WatchedHost host) = 0;
  // The body of "/_zorv/entries.json".
  virtual rt::Task<Result<std::string>> entry_list(WatchedHost host) = 0;
};

// Both on the router's own connections, so the probe meets what a tunnel would meet, in the
// homeserver's own scheme: a plain-http homeserver answers no TLS handshake however open its path.
class DirectPathCheck final : public PathCheck {
 public:
  DirectPathCheck(Dialer& dialer, std::shared_ptr<TlsClient> tls) : dialer_(dialer), tls_(std::move(tls)) {}

  rt::Task<Result<void>> probe(WatchedHost host) override;
  rt::Task<Result<std::string>> entry_list(WatchedHost host) override;

  struct Answer {
    unsigned status = 0;
    std::string body;
  };

 private:
  rt::Task<Result<Answer>> get(WatchedHost host, std::string path);

  Dialer& dialer_;
  std::shared_ptr<TlsClient> tls_;
};

}  // namespace brelk::route
