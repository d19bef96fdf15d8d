/*
 * Drives the HTTP client through real connections to servers started inside the test process, and
 * checks the response or the transport failure that comes back. A typical test starts a server
 * with a handler lambda, builds a client on the fixture's thread pool and sends through a helper
 * that blocks until the coroutine ends. Handlers and callbacks may run on other threads than the
 * test body, so data they share with it is guarded by a mutex. Later tests cover limits on size
 * and time, failure causes, cancellation and proxy routing, and the last two check the response
 * type without a server.
 */
#include "platform/http/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <mutex>
#include <thread>

#include "base/env/env.h"
#include "platform/http/test_server.h"

namespace brelk::http {
namespace {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using ::testing::HasSubstr;
using testing::Reply;
using testing::ServerRequest;
using ::testing::StartsWith;
using testing::TestServer;
using testing::text_reply;

// Echoes the method, target, body and two headers.
Reply echo(const ServerRequest& request) {
  // A header the request lacks reads as an empty string, so a plain GET of /hello?a=1 echoes as
  // "GET /hello?a=1 [] type= x=".
  auto reply =
      text_reply(200, std::string(request.method_string()) + " " + std::string(request.target()) + " [" +
                          request.body() + "] type=" + std::string(request[bhttp::field::content_type]) +
                          " x=" + std::string(request["X-Test"]));
  // Set in mixed case here and looked up as "x-echo" by the GET test, which ties header lookup to
  // real wire data.
  reply.response.set("X-Echo", "yes");
  return reply;
}

using Cause = TransportFailure::Cause;

// The transport failure a failed send carries.
std::optional<TransportFailure> failure_of(const Result<Response>& response) {
  // Empty both for a successful response and for an error of another kind, so comparing the result
  // with an expected failure fails in either case instead of dereferencing nothing.
  if (response) {
    return std::nullopt;
  }
  const auto* failure = std::get_if<TransportFailure>(response.error().kind());
  return failure != nullptr ? std::optional(*failure) : std::nullopt;
}

// Shared ground for the client tests: a pool that runs the coroutines, and an environment in which
// no variable is set. Clients are locals of the test bodies, so they are gone before the pool is.
class ClientTest : public ::testing::Test {
 protected:
  template <class T>
  T run(Task<T> task) {
    // The coroutine runs on a pool thread while the calling thread waits on the future. Call it
    // from the test thread: from inside the pool it would block a worker that the coroutine may
    // need. An exception leaving the coroutine is rethrown here.
    return asio::co_spawn(pool_, std::move(task), asio::use_future).get();
  }

  // The client is taken by reference; that holds because the call returns only after the transfer
  // has ended.
  Result<Response> send(Client& client, Request request) { return run(client.send(std::move(request))); }

  asio::thread_pool pool_{4};
  // Answers every lookup with no value, so proxy variables on the machine running the tests cannot
  // reroute requests. The proxy test puts its own source on top of this one.
  env::ScopedSource no_environment_{[](std::string_view) { return std::nullopt; }};
};

TEST_F(ClientTest, GetReturnsStatusReasonHeadersAndBody) {
  TestServer server(echo);
  Client client(pool_.get_executor());
  auto response = send(client, {.url = server.url("/hello?a=1")});
  ASSERT_TRUE(response) << response.error().chain_text();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->reason, "OK");
  EXPECT_EQ(response->header("x-echo"), "yes");
  EXPECT_EQ(response->body, "GET /hello?a=1 [] type= x=");
}

// One request and the full line that echo must return for it.
struct MethodCase {
  std::string method;
  std::string body;
  std::string expected;
};

class ClientMethodTest : public ClientTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(ClientMethodTest, SendsMethodBodyAndHeaders) {
  TestServer server(echo);
  Client client(pool_.get_executor());
  const auto& param = GetParam();
  auto response = send(client, {.method = param.method,
                                .url = server.url("/x"),
                                .headers = {{"Content-Type", "application/json"}, {"X-Test", "7"}},
                                .body = param.body});
  ASSERT_TRUE(response) << response.error().chain_text();
  EXPECT_EQ(response->body, param.expected);
}

// The cases with an empty body matter most: a POST without one must still go out as POST, and a
// DELETE or GET without one must still carry the caller's Content-Type.
INSTANTIATE_TEST_SUITE_P(Methods, ClientMethodTest,
                         ::testing::Values(MethodCase{"POST", R"({"a":1})",
                                                      R"(POST /x [{"a":1}] type=application/json x=7)"},
                                           MethodCase{"POST", "", "POST /x [] type=application/json x=7"},
                                           MethodCase{"PUT", "{}", "PUT /x [{}] type=application/json x=7"},
                                           MethodCase{"DELETE", "", "DELETE /x [] type=application/json x=7"},
                                           MethodCase{"GET", "", "GET /x [] type=application/json x=7"}));

TEST_F(ClientTest, AnUploadTellsHowMuchOfItsBodyHasGoneOut) {
  TestServer server(
      [](const ServerRequest& request) { return text_reply(200, std::to_string(request.body().size())); });
  Client client(pool_.get_executor());
  const std::size_t size = 900 * 1024;  // under the test server's body limit
  // The progress callback may run on a pool thread, so the list is locked both there and where the
  // test reads it.
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
  auto response = send(client, {.method = "POST",
                                .url = server.url("/upload"),
                                .body = std::string(size, 'u'),
                                .upload_progress = [&](std::uint64_t sent, std::uint64_t total) {
                                  std::lock_guard lock(mutex);
                                  told.emplace_back(sent, total);
                                }});
  ASSERT_TRUE(response) << response.error().chain_text();
  EXPECT_EQ(response->body, std::to_string(size));
  std::lock_guard lock(mutex);
  ASSERT_FALSE(told.empty());
  for (std::size_t i = 0; i < told.size(); ++i) {
    EXPECT_EQ(told[i].second, size);
    // The first report must exceed zero and each later one must exceed its predecessor, so neither
    // a "nothing sent yet" call nor a repeated count is accepted.
    EXPECT_GT(told[i].first, i == 0 ? 0u : told[i - 1].first);  // only growth is told
  }
  // The last report must equal the whole body, 921600 bytes, so a caller can take sent == total as
  // the end of the upload.
  EXPECT_EQ(told.back().first, size);
}

// 100000 zero bytes, gzip-compressed to a few dozen.
std::string gzip_bomb() {
  static constexpr unsigned char kBytes[] = {
      0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xed, 0xc1, 0x31, 0x01, 0x00, 0x00, 0x00,
      0xc2, 0xa0, 0xf5, 0x4f, 0x6d, 0x0d, 0x0f, 0xa0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x80, 0x57, 0x03, 0x7d, 0x95, 0x11, 0xd4, 0xa0, 0x86, 0x01, 0x00};
  // The length is passed explicitly because the data contains zero bytes; built from the pointer
  // alone, the string would end at the first of them.
  return std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
}

// Pins down that the limit is inclusive and applies to the body after decompression. With 2000
// plain bytes, a limit of 2000 passes and 1999 is refused. The packed answer is far below 10000
// bytes on the wire, yet that limit refuses it because it unpacks to 100000.
TEST_F(ClientTest, AnAnswerLongerThanTheLimitIsRefusedCountedUnpacked) {
  TestServer server([](const ServerRequest& request) {
    if (request.target() == "/packed") {
      auto reply = text_reply(200, gzip_bomb());
      // Without this header the client would have no reason to unpack, and the body would arrive
      // as the compressed bytes.
      reply.response.set(bhttp::field::content_encoding, "gzip");
      return reply;
    }
    return text_reply(200, std::string(2000, 'x'));
  });
  Client client(pool_.get_executor());
  struct Case {
    std::string path;
    std::optional<std::size_t> limit;
    std::optional<std::size_t> length;  // none: refused
  };
  // A limit of nullopt leaves max_body unset, which must let both the 2000 and the 100000 byte
  // answers through.
  const std::vector<Case> cases = {{"/plain", std::nullopt, 2000}, {"/plain", 2000, 2000},
                                   {"/plain", 1999, std::nullopt}, {"/packed", std::nullopt, 100000},
                                   {"/packed", 100000, 100000},    {"/packed", 10000, std::nullopt}};
  for (const auto& c : cases) {
    auto response = send(client, {.url = server.url(c.path), .max_body = c.limit});
    if (c.length) {
      ASSERT_TRUE(response) << c.path << ": " << response.error().chain_text();
      EXPECT_EQ(response->body.size(), *c.length) << c.path;
    } else {
      ASSERT_FALSE(response) << c.path;
      EXPECT_NE(response.error().message().find("too large"), std::string::npos)
          << response.error().message();
    }
  }
}

TEST_F(ClientTest, ErrorStatusesAreResponsesNotErrors) {
  TestServer server([](const ServerRequest&) { return text_reply(503, "down"); });
  Client client(pool_.get_executor());
  auto response = send(client, {.url = server.url()});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 503);
  EXPECT_EQ(response->reason_or_default(), "Service Unavailable");
  EXPECT_EQ(response->body, "down");
}

class ClientRedirectTest : public ClientTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ClientRedirectTest, FollowsRedirectsOnlyWhenAsked) {
  TestServer server([](const ServerRequest& request) {
    if (request.target() == "/old") {
      auto reply = text_reply(302, "moved");
      // The location is relative, so following it also requires resolving it against the URL of
      // the first request.
      reply.response.set(bhttp::field::location, "/new");
      return reply;
    }
    return text_reply(200, "new place");
  });
  Client client(pool_.get_executor());
  const bool follow = GetParam();
  auto response = send(client, {.url = server.url("/old"), .follow_redirects = follow});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, follow ? 200 : 302);
  EXPECT_EQ(response->body, follow ? "new place" : "moved");
  // After a followed redirect only the final answer's headers may remain; a Location left over
  // from the 302 would make the 200 look like another redirect.
  EXPECT_EQ(response->header("Location").has_value(), !follow);
}

INSTANTIATE_TEST_SUITE_P(FollowOrNot, ClientRedirectTest, ::testing::Bool());

TEST_F(ClientTest, SlowServerTimesOut) {
  TestServer server([](const ServerRequest&) {
    auto reply = text_reply(200, "late");
    // Far longer than the client's 100 ms, so the timeout decides the outcome and not the speed of
    // the machine.
    reply.delay = std::chrono::seconds(30);
    return reply;
  });
  Client client(pool_.get_executor());
  auto response = send(client, {.url = server.url(), .timeout = std::chrono::milliseconds(100)});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message(), "timed out");
  EXPECT_EQ(failure_of(response), (TransportFailure{.cause = Cause::timed_out, .server_reached = true}))
      << "connected, the server kept its answer";
}

// Answers every connection with `head`, then trickles one body byte every 50 ms until the client goes.
class TricklingServer {
 public:
  // The acceptor is a member initialised before this body runs, so the port is already listening
  // when the thread starts and url() can be used straight after construction.
  explicit TricklingServer(std::string head) : head_(std::move(head)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~TricklingServer() {
    // Nothing runs this io_context, as all socket calls are blocking ones. Stopping it sets the
    // flag that the loop in serve() polls, and it has to come before the join so that the loop can
    // end even while the client is still connected.
    io_.stop();
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    // A std::thread that is still joinable when destroyed terminates the process, so the join
    // cannot be left out.
    thread_.join();
  }
  // The acceptor binds port 0 and the system picks a free one, so the real number has to be read
  // back from the socket.
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/";
  }

 private:
  // Accepts a single connection and returns when it is done, so one instance serves one request.
  // Errors are collected in a code instead of thrown, since an exception leaving the thread would
  // end the process.
  void serve() {
    boost::system::error_code error;
    asio::ip::tcp::socket socket(io_);
    acceptor_.accept(socket, error);
    if (error) {
      return;
    }
    asio::streambuf request;
    // Reads up to the blank line that ends the request headers; a request body would not be waited
    // for.
    asio::read_until(socket, request, "\r\n\r\n", error);
    asio::write(socket, asio::buffer(head_), error);
    // Ends when a write fails because the client has hung up, or when the destructor stops the
    // context. One byte per 50 ms is at most 20 bytes per second.
    while (!error && !io_.stopped()) {
      asio::write(socket, asio::buffer("x", 1), error);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the peer's pace, not the test's wait
    }
  }

  std::string head_;
  asio::io_context io_;
  // Must stay declared after io_, which it is constructed from.
  asio::ip::tcp::acceptor acceptor_{io_, {asio::ip::make_address("127.0.0.1"), 0}};
  std::thread thread_;
};

TEST_F(ClientTest, ATricklingAnswerIsCutInsteadOfHoldingTheRequest) {
  Client client(pool_.get_executor());
  // The trickle of about 20 bytes per second is far under 1024, so the transfer should be cut soon
  // after the 500 ms grace instead of running on.
  const MinimumRate rate{.bytes_per_second = 1024, .grace = std::chrono::milliseconds(500)};
  {
    // Declaring more than the limit is refused at once.
    TricklingServer server("HTTP/1.1 200 OK\r\nContent-Length: 10000000000\r\n\r\n");
    // The limit is 1048576 bytes and the header declares 10000000000, so the refusal can come from
    // the header alone, without waiting for the trickled body.
    auto response = send(client, {.url = server.url(), .max_body = std::size_t{1} << 20});
    ASSERT_FALSE(response);
    EXPECT_THAT(response.error().message(), HasSubstr("too large"));
  }
  {
    // Chunk sizes are hexadecimal: 100000 announces 1048576 bytes. The trickle therefore stays
    // inside one unfinished chunk, with no total length declared that could be refused up front.
    TricklingServer server("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n");
    auto response = send(client, {.url = server.url(), .minimum_rate = rate});
    ASSERT_FALSE(response);
    EXPECT_THAT(response.error().message(), HasSubstr("too slowly"));
    EXPECT_EQ(failure_of(response), (TransportFailure{.cause = Cause::timed_out, .server_reached = true}));
  }
  // A long-poll's wait before its answer is no slowness.
  TestServer server([](const ServerRequest&) {
    auto reply = text_reply(200, "late");
    // Longer than the 500 ms grace on purpose: if the rate were measured from the start of the
    // request, this silent wait would count as too slow and the send would fail.
    reply.delay = std::chrono::milliseconds(800);
    return reply;
  });
  auto response = send(client, {.url = server.url(), .minimum_rate = rate});
  ASSERT_TRUE(response) << response.error().chain_text();
  EXPECT_EQ(response->body, "late");
}

// Neither request sets a timeout, so the stall limit of one second is what can end them. Unlike
// the minimum rate, it does cover the wait for the answer: once the body has gone out to /stalls
// nothing moves in either direction, and the request ends as timed out.
TEST_F(ClientTest, AnUntimedRequestEndsOnlyWhenNothingMoves) {
  TestServer server([](const ServerRequest& request) {
    auto reply = text_reply(200, "done");
    // The two durations have different types; the conditional converts both to milliseconds.
    reply.delay = request.target() == "/stalls" ? std::chrono::seconds(30) : std::chrono::milliseconds(0);
    return reply;
  });
  Client client(pool_.get_executor());
  const std::string body(std::size_t{256} << 10, 'x');
  auto moving = send(
      client,
      {.method = "POST", .url = server.url("/moves"), .body = body, .stall_limit = std::chrono::seconds(1)});
  ASSERT_TRUE(moving) << moving.error().chain_text();
  auto stalled = send(
      client,
      {.method = "POST", .url = server.url("/stalls"), .body = body, .stall_limit = std::chrono::seconds(1)});
  ASSERT_FALSE(stalled);
  EXPECT_EQ(failure_of(stalled), (TransportFailure{.cause = Cause::timed_out, .server_reached = true}));
}

TEST_F(ClientTest, RefusedConnectionIsASendError) {
  unsigned short port = 0;
  {
    // The server lives only for this block. It yields a port that was just in use and has no
    // listener once the block ends, so connecting to it is refused.
    TestServer closed(echo);
    port = closed.port();
  }
  Client client(pool_.get_executor());
  auto response = send(client, {.url = "http://127.0.0.1:" + std::to_string(port) + "/"});
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().message(), StartsWith("error sending request: "));
  // Only the cause is set here, in contrast to the timeout and reset tests: with the connection
  // refused, no server was reached.
  EXPECT_EQ(failure_of(response), TransportFailure{Cause::refused});
}

TEST_F(ClientTest, ResetConnectionIsAReset) {
  TestServer server([](const ServerRequest&) { return Reply{.response = {}, .reset = true}; });
  Client client(pool_.get_executor());
  auto response = send(client, {.url = server.url()});
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().message(), StartsWith("error sending request: "));
  // The server drops the connection after it was established, so the failure must say that the
  // server was reached; this is what separates it from a refused connection.
  EXPECT_EQ(failure_of(response), (TransportFailure{.cause = Cause::reset, .server_reached = true}))
      << response.error().message();
}

TEST_F(ClientTest, ATunnelTheProxyRefusesIsTheProxysFailure) {
  TestServer proxy([](const ServerRequest&) { return text_reply(502, "no way through"); });
  Client client(pool_.get_executor(), {.proxy = {.mode = ProxyMode::fixed, .url = proxy.url()}});
  // An https URL makes the client ask the proxy for a tunnel first. The proxy answers 502, so the
  // target is never contacted and needs no listener. That status belongs to the tunnel, not to the
  // request, so it surfaces as a failure marked at_proxy and not as a response with status 502.
  auto response = send(client, {.url = "https://127.0.0.1:9/"});
  ASSERT_FALSE(response);
  EXPECT_EQ(failure_of(response), (TransportFailure{.cause = Cause::other, .at_proxy = true}))
      << response.error().message();
}

TEST_F(ClientTest, ManyParallelRequestsAllComplete) {
  TestServer server(
      [](const ServerRequest& request) { return text_reply(200, std::string(request.target())); });
  Client client(pool_.get_executor());
  std::vector<std::future<Result<Response>>> pending;
  for (int i = 0; i < 40; ++i) {
    // All 40 transfers are spawned before the first result is awaited, so they overlap on one
    // client.
    pending.push_back(
        asio::co_spawn(pool_, client.send({.url = server.url("/n" + std::to_string(i))}), asio::use_future));
  }
  for (int i = 0; i < 40; ++i) {
    auto response = pending[i].get();
    ASSERT_TRUE(response) << response.error().chain_text();
    // Each request has its own target and the server echoes it, so an answer handed to the wrong
    // transfer shows up as a mismatch.
    EXPECT_EQ(response->body, "/n" + std::to_string(i));
  }
}

TEST_F(ClientTest, CancelledRequestEndsAndClientStaysUsable) {
  TestServer server([](const ServerRequest& request) {
    auto reply = text_reply(200, "ok");
    if (request.target() == "/slow")
      reply.delay = std::chrono::seconds(30);
    return reply;
  });
  Client client(pool_.get_executor());
  using namespace asio::experimental::awaitable_operators;
  // The lambda captures by reference and is itself a temporary. Both stay alive long enough
  // because run() blocks until the coroutine has finished, within the same full expression.
  auto raced = run([&]() -> Task<std::variant<Result<Response>, std::monostate>> {
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(50));
    // Named, not a temporary inside the co_await expression: g++ 12 mishandles those.
    Request slow{.url = server.url("/slow")};
    // The operator takes whichever side finishes first, cancels the other and waits for it to end.
    // Index 0 is the send, index 1 the timer. A send that ignored cancellation would hold this
    // line until the server's 30 seconds had passed.
    auto outcome = co_await (client.send(std::move(slow)) || timer.async_wait(asio::use_awaitable));
    if (outcome.index() == 0)
      co_return std::get<0>(std::move(outcome));
    co_return std::monostate{};
  }());
  EXPECT_EQ(raced.index(), 1u);
  // Uses the same client again, to show that dropping one transfer leaves the connections and
  // state it shares intact for the next.
  auto response = send(client, {.url = server.url("/fast")});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, "ok");
}

TEST_F(ClientTest, DestroyingTheClientCancelsItsTransfers) {
  TestServer server([](const ServerRequest&) {
    auto reply = text_reply(200, "late");
    reply.delay = std::chrono::seconds(30);
    return reply;
  });
  // Held by pointer so that the client can be destroyed while a transfer is still running.
  auto client = std::make_unique<Client>(pool_.get_executor());
  // Spawned directly instead of through send(), which would block this thread and leave nobody to
  // destroy the client.
  auto pending = asio::co_spawn(pool_, client->send({.url = server.url()}), asio::use_future);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // lets the transfer start
  client.reset();
  // Returns because destruction completes the pending transfer with an error; the server itself
  // would not answer for 30 seconds.
  auto response = pending.get();
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message(), "cancelled");
  EXPECT_EQ(failure_of(response), TransportFailure{Cause::cancelled});
}

// One proxy configuration and where the request must end up. The name becomes part of the test's
// name, so it has to consist of characters allowed in an identifier.
struct ProxyCase {
  std::string name;
  ProxyMode mode;
  bool set_proxy_variable;
  std::string no_proxy;
  bool expect_proxied;
};

class ClientProxyTest : public ClientTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(ClientProxyTest, RoutesThroughTheProxyOnlyWhenItShould) {
  TestServer origin([](const ServerRequest&) { return text_reply(200, "origin"); });
  std::mutex mutex;
  std::string proxied_target;
  TestServer proxy([&](const ServerRequest& request) {
    // The handler runs on the proxy server's side while the test body reads the target, hence the
    // lock in both places.
    std::lock_guard lock(mutex);
    proxied_target = std::string(request.target());
    return text_reply(200, "proxy");
  });
  const auto& param = GetParam();
  const std::string proxy_url = proxy.url();
  env::ScopedSource environment([&](std::string_view name) -> std::optional<std::string> {
    if (name == "HTTP_PROXY" && param.set_proxy_variable)
      return proxy_url;
    // An empty no_proxy in the case leaves the variable unset instead of setting it to an empty
    // value.
    if (name == "NO_PROXY" && !param.no_proxy.empty())
      return param.no_proxy;
    return std::nullopt;
  });
  // The proxy URL is passed in every mode, but only the fixed mode may use it.
  // EnvironmentWithoutVariable shows this: the URL is given, HTTP_PROXY is not set, and the
  // request must reach the origin directly.
  Client client(pool_.get_executor(), {.proxy = {.mode = param.mode, .url = proxy_url}});
  auto response = send(client, {.url = origin.url("/path")});
  ASSERT_TRUE(response) << response.error().chain_text();
  EXPECT_EQ(response->body, param.expect_proxied ? "proxy" : "origin");
  if (param.expect_proxied) {
    std::lock_guard lock(mutex);
    // A plain http request sent through a proxy names the full URL as its target, not just /path,
    // because the proxy needs it to find the origin.
    EXPECT_EQ(proxied_target, origin.url("/path"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ClientProxyTest,
    ::testing::Values(ProxyCase{"EnvironmentProxy", ProxyMode::environment, true, "", true},
                      ProxyCase{"EnvironmentWithoutVariable", ProxyMode::environment, false, "", false},
                      ProxyCase{"NoProxyMatches", ProxyMode::environment, true, "127.0.0.1", false},
                      ProxyCase{"NoProxyOtherHost", ProxyMode::environment, true, "example.org", true},
                      ProxyCase{"OffIgnoresEnvironment", ProxyMode::off, true, "", false},
                      ProxyCase{"Fixed", ProxyMode::fixed, false, "", true}),
    [](const auto& test_info) { return test_info.param.name; });

TEST(ResponseTest, HeaderLookupIgnoresCase) {
  Response response{.status = 200, .headers = {{"Retry-After", "3"}, {"retry-after", "9"}}};
  // Both stored names match the lookup when case is ignored, and the first in order wins: "3", not
  // "9".
  EXPECT_EQ(response.header("RETRY-AFTER"), "3");
  EXPECT_FALSE(response.header("Location"));
}

TEST(ResponseTest, ReasonFallsBackToTheUsualPhrase) {
  EXPECT_EQ((Response{.status = 429}).reason_or_default(), "Too Many Requests");
  EXPECT_EQ((Response{.status = 200, .reason = "Fine"}).reason_or_default(), "Fine");
  // 299 has no usual phrase, so the fallback is an empty string; a reason that the response does
  // carry, such as "Fine", is kept over the usual one.
  EXPECT_EQ((Response{.status = 299}).reason_or_default(), "");
}

}  // namespace
}  // namespace brelk::http
