#pragma once

#include <memory>
#include <string>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "core/route/dialer.h"

namespace brelk::route {

class TlsClient;

// The supervisor's direct requests to the homeserver host.
class PathCheck {
 public:
  virtual ~PathCheck() = default;
  // Succeeds when "/_zorv/probe" gets an answer over the direct path.
  virtual rt::Task<Result<void>> probe(std::string authority) = 0;
  // The body of "/_zorv/entries.json".
  virtual rt::Task<Result<std::string>> entry_list(std::string authority) = 0;
};

// Both over HTTPS on the router's own connections, so the probe meets what a tunnel would meet.
class HttpsPathCheck final : public PathCheck {
 public:
  HttpsPathCheck(Dialer& dialer, std::shared_ptr<TlsClient> tls) : dialer_(dialer), tls_(std::move(tls)) {}

  rt::Task<Result<void>> probe(std::string authority) override;
  rt::Task<Result<std::string>> entry_list(std::string authority) override;

 private:
  struct Answer {
    unsigned status = 0;
    std::string body;
  };
  rt::Task<Result<Answer>> get(std::string authority, std::string path);

  Dialer& dialer_;
  std::shared_ptr<TlsClient> tls_;
};

}  // namespace brelk::route
