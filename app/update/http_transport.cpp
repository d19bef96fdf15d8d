/*
 * Gives the updater its way onto the network by wrapping the program's HTTP client in the update
 * component's transport interface. The factory makes a transport for the proxy choice it is given,
 * and each transport turns one request into one answer. A build without the client compiles the
 * other branch, whose factory is empty.
 */
#include "app/update/http_transport.h"

// Set by the build when platform/http is part of it (a definition, so compiler caches see it).
#ifdef BRELK_UPDATE_HAVE_HTTP
#include <charconv>

#include "platform/http/client.h"
#endif

namespace brelk::app {

#ifdef BRELK_UPDATE_HAVE_HTTP
namespace {

std::optional<std::uint64_t> content_length(const http::Response& response) {
  auto value = response.header("Content-Length");
  if (!value) {
    return std::nullopt;
  }
  std::uint64_t length = 0;
  // The whole value must be digits: "200000" gives 200000, while "12, 12" stops at the comma and
  // counts as no length. An empty or overflowing value also gives none.
  auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
  if (error != std::errc() || end != value->data() + value->size()) {
    return std::nullopt;
  }
  return length;
}

class HttpTransport final : public update::Transport {
 public:
  explicit HttpTransport(std::shared_ptr<http::Sender> sender) : sender_(std::move(sender)) {}

  update::Task<Result<update::FetchAnswer>> get(std::string url, update::ChunkFn on_chunk) override {
    http::Request request;
    request.url = std::move(url);
    auto response = co_await sender_->send(std::move(request));
    // Only a failed exchange ends here. An HTTP error status still comes back as an answer, for
    // the caller to judge.
    if (!response) {
      co_return fail(response.error());
    }
    auto total = content_length(*response);
    // The client hands over whole bodies, so the package arrives as one piece.
    if (on_chunk && !response->body.empty()) {
      // Must run before the body is moved into the answer below, since it reads the body's size.
      on_chunk(response->body.size(), total);
    }
    co_return update::FetchAnswer{response->status, response->reason_or_default(), total,
                                  std::move(response->body)};
  }

 private:
  std::shared_ptr<http::Sender> sender_;
};

}  // namespace

bool have_http_transport() {
  return true;
}

update::TransportFactory http_transports(boost::asio::any_io_executor executor) {
  return [executor](bool proxies_off) -> std::shared_ptr<update::Transport> {
    http::ClientOptions options;
    options.proxy.mode = proxies_off ? http::ProxyMode::off : http::ProxyMode::environment;
    return std::make_shared<HttpTransport>(std::make_shared<http::Client>(executor, options));
  };
}
#else
bool have_http_transport() {
  return false;
}

update::TransportFactory http_transports(boost::asio::any_io_executor) {
  // Callers get an empty function, which build_updater turns into an error.
  return {};
}
#endif

}  // namespace brelk::app
