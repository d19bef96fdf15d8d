#include "core/route/tls_client.h"

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/net/tls_policy.h"

namespace brelk::route {

namespace asio = boost::asio;

Result<std::shared_ptr<TlsClient>> TlsClient::make(const std::filesystem::path& extra_roots) {
  asio::ssl::context context(asio::ssl::context::tls_client);
  if (auto applied = net::apply_tls_policy(context.native_handle()); !applied) {
    return fail(std::move(applied.error()));
  }
  boost::system::error_code error;
  context.set_default_verify_paths(error);
  if (error) {
    return fail("system certificates: " + error.message());
  }
  if (!extra_roots.empty()) {
    context.load_verify_file(extra_roots.string(), error);
    if (error) {
      return fail(extra_roots.string() + ": " + error.message());
    }
  }
  context.set_verify_mode(asio::ssl::verify_peer);
  return std::shared_ptr<TlsClient>(new TlsClient(std::move(context)));
}

rt::Task<Result<std::unique_ptr<TlsStream>>> TlsClient::handshake(asio::ip::tcp::socket socket,
                                                                  const std::string& host) {
  auto stream = std::make_unique<TlsStream>(std::move(socket), context_);
  boost::system::error_code not_literal;
  asio::ip::make_address(host, not_literal);
  if (not_literal && !SSL_set_tlsext_host_name(stream->native_handle(), host.c_str())) {
    co_return fail(host + ": the server name cannot be sent");
  }
  stream->set_verify_callback(asio::ssl::host_name_verification(host));
  auto [error] =
      co_await stream->async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
  if (error) {
    co_return fail(host + ": TLS handshake failed: " + error.message());
  }
  co_return std::move(stream);
}

}  // namespace brelk::route
