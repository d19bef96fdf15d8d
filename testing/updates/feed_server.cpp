/*
 * Serves canned HTTP answers from a table of routes, on a background thread that runs the
 * io_context. The constructor starts an accept loop, which gives each connection its own
 * coroutine; that coroutine looks up a route per request and writes the answer. Tests change
 * routes and read hit counts from their own thread, so both maps are accessed under one mutex.
 */
#include "testing/updates/feed_server.h"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "base/text/base64.h"

namespace brelk::testing_updates {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
// Errors come back as the first tuple element instead of being thrown, so an ordinary disconnect
// simply ends a coroutine.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// The acceptor is built on io, so io must be declared first; it is then also destroyed last.
struct FeedServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

namespace {

// Handles one connection until the client closes it, an error occurs or keep-alive ends. The
// buffer lives outside the loop because a read may already hold the start of the next request.
asio::awaitable<void> serve(tcp::socket socket, FeedServer& server) {
  boost::beast::flat_buffer buffer;
  while (true) {
    http::request<http::string_body> request;
    auto [read_error, read] = co_await http::async_read(socket, buffer, request, kTuple);
    if (read_error) {
      co_return;
    }
    std::string target(request.target());
    // Routes and hit counts ignore the query: "/p?x=1" is looked up as "/p". Without a question
    // mark, find gives npos and the whole target is kept.
    auto path = target.substr(0, target.find('?'));
    // A method other than GET never reaches route_for, so it is not counted as a hit.
    Route route = request.method() == http::verb::get ? server.route_for(path) : Route{405, "", "text/plain"};
    if (route.hold) {
      // The wait suspends only this coroutine, so other connections are still served while the
      // socket stays open.
      asio::steady_timer forever(socket.get_executor(), std::chrono::hours(24));
      co_await forever.async_wait(kTuple);
      co_return;
    }
    http::response<http::string_body> response{static_cast<http::status>(route.status), request.version()};
    response.set(http::field::server, "brelk-feed-double");
    response.set(http::field::content_type, route.content_type);
    response.keep_alive(request.keep_alive());
    // route is a copy made by route_for, so moving its body out leaves the stored route intact for
    // later requests.
    response.body() = std::move(route.body);
    if (route.chunked) {
      response.chunked(true);
    } else {
      // Derives Content-Length from the body, so the body must be set before this call.
      response.prepare_payload();
    }
    auto [write_error, written] = co_await http::async_write(socket, response, kTuple);
    if (write_error || !response.keep_alive()) {
      co_return;
    }
  }
}

asio::awaitable<void> accept_loop(tcp::acceptor& acceptor, FeedServer& server) {
  while (true) {
    auto [error, socket] = co_await acceptor.async_accept(kTuple);
    if (error) {
      co_return;
    }
    asio::co_spawn(acceptor.get_executor(), serve(std::move(socket), server), asio::detached);
  }
}

// Fills up to a multiple of four characters: 4 input bytes encode to 6 characters and get two
// signs, while 3 bytes encode to 4 and get none.
std::string padded_base64(std::string_view text) {
  auto out = base64::encode_unpadded(base64::as_bytes(text));
  while (out.size() % 4 != 0) {
    out += '=';
  }
  return out;
}

}  // namespace

// Port 0 lets the system choose a free port, which can be read back only after bind. The accept
// loop is queued before the thread starts, since run() returns at once when it has no work.
// Listening already began here, so a client may connect as soon as the constructor returns.
FeedServer::FeedServer() : impl_(std::make_unique<Impl>()) {
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  asio::co_spawn(impl_->io, accept_loop(impl_->acceptor, *this), asio::detached);
  thread_ = std::thread([this] { impl_->io.run(); });
}

// The thread must be joined before the members go away, because its coroutines use the acceptor,
// the maps and the mutex. Stopping does not wait for open connections, so held ones cannot delay
// it.
FeedServer::~FeedServer() {
  impl_->io.stop();
  thread_.join();
}

std::string FeedServer::url(std::string_view path) const {
  return fmt::format("http://127.0.0.1:{}{}", port_, path);
}

void FeedServer::set(std::string path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[std::move(path)] = std::move(route);
}

// Replaces the feed route only; packages published earlier can still be fetched.
void FeedServer::set_no_update() {
  set(std::string(kFeedPath), Route{204, "", "application/json"});
}

void FeedServer::publish(std::string_view version, std::string package, const TestSigner& signer,
                         std::string_view extra, std::string_view trusted_comment,
                         std::vector<std::string> platform_keys) {
  auto name = fmt::format("brelk-{}.pkg", version);
  auto comment = trusted_comment.empty()
                     ? fmt::format("timestamp:1765443900\tfile:{}\tversion:{}", name, version)
                     : std::string(trusted_comment);
  // Signs while package still holds its bytes; they are moved into the route further down.
  auto signature = signer.sign(package, comment);
  auto package_path = "/packages/" + name;
  // extra must be a JSON object. Its keys go in first, so the version, notes and pub_date set
  // below win over the same keys in it.
  nlohmann::json feed = nlohmann::json::parse(extra);
  feed["version"] = version;
  feed["notes"] = fmt::format("Brelk {}", version);
  feed["pub_date"] = "2026-12-11T09:05:00Z";
  for (const auto& key : platform_keys) {
    // The feed carries the whole signature text in base64, while the .minisig route serves it as
    // plain text.
    feed["platforms"][key] = {{"url", url(package_path)}, {"signature", padded_base64(signature)}};
  }
  set(std::string(kFeedPath), Route{200, feed.dump(), "application/json"});
  set(package_path, Route{200, std::move(package)});
  set(package_path + ".minisig", Route{200, signature, "text/plain"});
}

int FeedServer::hits(std::string_view path) const {
  std::lock_guard lock(mutex_);
  // find leaves the map unchanged, so a path never requested reads as 0 without gaining an entry.
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

// Runs on the server thread. Counts unknown paths as well, and returns a copy made under the lock,
// so a concurrent set() affects only later lookups.
Route FeedServer::route_for(const std::string& path) {
  std::lock_guard lock(mutex_);
  ++hits_[path];
  auto it = routes_.find(path);
  if (it == routes_.end()) {
    return Route{404, "not found", "text/plain"};
  }
  return it->second;
}

}  // namespace brelk::testing_updates
