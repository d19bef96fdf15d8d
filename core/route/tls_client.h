#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <filesystem>
#include <memory>
#include <string>

#include "base/error/error.h"
#include "base/runtime/executor.h"

namespace brelk::route {

using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

// The router's own TLS connections (to entry servers, and to the homeserver for its probe): the
// program's TLS policy, the peer's certificate checked against its host name.
class TlsClient {
 public:
  // `extra_roots`: a PEM file trusted besides the system's roots; empty for none.
  static Result<std::shared_ptr<TlsClient>> make(const std::filesystem::path& extra_roots);

  rt::Task<Result<std::unique_ptr<TlsStream>>> handshake(boost::asio::ip::tcp::socket socket,
                                                         const std::string& host);

 private:
  explicit TlsClient(boost::asio::ssl::context context) : context_(std::move(context)) {}

  boost::asio::ssl::context context_;
};

}  // namespace brelk::route
