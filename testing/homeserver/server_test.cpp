/*
 * Exercises the server from outside, with the real HTTP client talking to it over loopback. The
 * fixture registers a user on the server's thread, logs in over HTTP and sends the resulting token
 * with later requests; the tests then cover long-polling, scripted faults, media, discovery and
 * the request log. Requests go through a helper that blocks until the response arrives, so a test
 * needing two at once must start one on another thread.
 */
#include "testing/homeserver/server.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include "base/env/env.h"
#include "platform/http/client.h"

namespace brelk::homeserver {
namespace {

namespace asio = boost::asio;

// googletest builds a new fixture for each test, so each gets a server of its own with a fresh
// world and an ephemeral port. Members are destroyed in reverse, which takes the client down
// before its pool and the pool before the server.
class ServerTest : public ::testing::Test {
 protected:
  // The registration returns an empty string into `token_`, so the login that follows goes out
  // without an Authorization header.
  void SetUp() override {
    token_ = server_.with_world([](World& world) {
      world.register_user("alice", "pw");
      return std::string();
    });
    auto login = call(
        "POST", "/_matrix/client/v3/login",
        R"({"type":"m.login.password","identifier":{"type":"m.id.user","user":"alice"},"password":"pw"})");
    token_ = json::parse(login.body)["access_token"];
  }

  // Blocks the calling thread while the pool runs the request. A transport failure is recorded as
  // a test failure and yields an empty response, which makes a caller that parses its body throw.
  http::Response call(std::string method, std::string path, std::string body = "",
                      std::string content_type = "application/json") {
    http::Request request{
        .method = std::move(method), .url = server_.base_url() + path, .body = std::move(body)};
    request.headers.emplace_back("Content-Type", content_type);
    if (!token_.empty())
      request.headers.emplace_back("Authorization", "Bearer " + token_);
    auto result = asio::co_spawn(pool_, client_.send(std::move(request)), asio::use_future).get();
    EXPECT_TRUE(result) << result.error().chain_text();
    return result ? *result : http::Response{};
  }

  // Yields no value for whatever name is looked up. Declared first, it is in place before the
  // client is built and outlives it.
  env::ScopedSource no_proxy_{[](std::string_view) { return std::nullopt; }};
  Server server_;
  asio::thread_pool pool_{2};
  http::Client client_{pool_.get_executor()};
  std::string token_;
};

TEST_F(ServerTest, LongPollWakesOnANewEvent) {
  auto created = json::parse(call("POST", "/_matrix/client/v3/createRoom", "{}").body);
  const std::string room = created["room_id"];
  // Taken after the room was created, so the message sent below is the first timeline event past
  // this token.
  const std::string since = json::parse(call("GET", "/_matrix/client/v3/sync").body)["next_batch"];
  auto waiting = std::async(std::launch::async, [&] {
    return call("GET", "/_matrix/client/v3/sync?timeout=20000&since=" + since);
  });
  // Gives the sync time to be parked. Should it arrive later than the message, the test would
  // still pass, but without a wake-up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  call("PUT", "/_matrix/client/v3/rooms/" + room + "/send/m.room.message/t1", R"({"body":"wake"})");
  auto body = json::parse(waiting.get().body);
  EXPECT_EQ(body["rooms"]["join"][room]["timeline"]["events"][0]["content"]["body"], "wake");
}

TEST_F(ServerTest, ASyncBringsAnOfflineUserOnlineUnlessItAsksOtherwise) {
  const std::string path = "/_matrix/client/v3/presence/@alice:localhost/status";
  const auto presence = [&] { return json::parse(call("GET", path).body).value("presence", ""); };
  EXPECT_EQ(presence(), "offline");
  // Reading the presence and syncing with `set_presence=offline` both leave the user offline; the
  // plain sync further down makes the change.
  call("GET", "/_matrix/client/v3/sync?set_presence=offline");
  EXPECT_EQ(presence(), "offline");
  call("GET", "/_matrix/client/v3/sync");
  EXPECT_EQ(presence(), "online");
  // A presence the user chose stays.
  call("PUT", path, R"({"presence":"unavailable","status_msg":"lunch"})");
  call("GET", "/_matrix/client/v3/sync");
  EXPECT_EQ(presence(), "unavailable");
}

TEST_F(ServerTest, VersionsListsEveryVersionUpToTheNewest) {
  const json versions = json::parse(call("GET", "/_matrix/client/versions").body)["versions"];
  EXPECT_EQ(versions.size(), 11U);
  EXPECT_NE(std::find(versions.begin(), versions.end(), "v1.4"), versions.end());
}

TEST_F(ServerTest, LongPollEndsEmptyAfterItsTimeout) {
  const std::string since = json::parse(call("GET", "/_matrix/client/v3/sync").body)["next_batch"];
  auto body = json::parse(call("GET", "/_matrix/client/v3/sync?timeout=50&since=" + since).body);
  // An idle wait hands back the token it was given, so the client resumes from the same point.
  EXPECT_EQ(body["next_batch"], since);
  EXPECT_TRUE(body["rooms"]["join"].empty());
}

TEST_F(ServerTest, RateLimitFaultAnswers429WithRetryAfter) {
  // `times` stays at 1, so the second request reaches the world and gets 200. The header rounds
  // 1500 ms up to 2 seconds.
  server_.add_fault({.kind = Fault::Kind::rate_limit,
                     .path_contains = "/whoami",
                     .retry_after_ms = 1500,
                     .retry_after_header = true});
  auto limited = call("GET", "/_matrix/client/v3/account/whoami");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(json::parse(limited.body)["retry_after_ms"], 1500);
  EXPECT_EQ(limited.header("Retry-After"), "2");
  EXPECT_EQ(call("GET", "/_matrix/client/v3/account/whoami").status, 200);  // once only
}

TEST_F(ServerTest, RateLimitFaultNamesAPointInTime) {
  // `retry_after_ms` must be cleared explicitly: its default of 0 would put the field into the
  // body.
  server_.add_fault({.kind = Fault::Kind::rate_limit,
                     .path_contains = "/whoami",
                     .retry_after_ms = std::nullopt,
                     .retry_at = std::chrono::system_clock::time_point(std::chrono::seconds(1'792'567'680))});
  auto limited = call("GET", "/_matrix/client/v3/account/whoami");
  EXPECT_EQ(limited.status, 429);
  EXPECT_FALSE(json::parse(limited.body).contains("retry_after_ms"));
  EXPECT_EQ(limited.header("Retry-After"), "Wed, 21 Oct 2026 07:28:00 GMT");
}

TEST_F(ServerTest, DroppedConnectionIsATransportError) {
  // curl retries once on a fresh connection when a reused one dies, so drop more than once.
  server_.add_fault({.kind = Fault::Kind::drop, .path_contains = "/whoami", .times = 3});
  // Built by hand because `call` would report the expected transport error as a test failure.
  http::Request request{.url = server_.base_url() + "/_matrix/client/v3/account/whoami"};
  auto result = asio::co_spawn(pool_, client_.send(std::move(request)), asio::use_future).get();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message().starts_with("error sending request")) << result.error().message();
}

TEST_F(ServerTest, MediaRoundTrip) {
  // The length is given because the data starts with a zero byte, where a plain C string would
  // end.
  auto uploaded = call("POST", "/_matrix/media/v3/upload?filename=a.bin", std::string("\x00\x01\x02", 3),
                       "application/octet-stream");
  const std::string uri = json::parse(uploaded.body)["content_uri"];
  ASSERT_TRUE(uri.starts_with("mxc://localhost/"));
  auto downloaded = call("GET", "/_matrix/client/v1/media/download/localhost/" + uri.substr(16));
  EXPECT_EQ(downloaded.status, 200);
  EXPECT_EQ(downloaded.body, std::string("\x00\x01\x02", 3));
  EXPECT_EQ(downloaded.header("Content-Type"), "application/octet-stream");
}

TEST_F(ServerTest, DiscoveryNamesTheServersOwnAddress) {
  // Discovery must work before login. The address it returns has to contain the port that was
  // chosen at run time.
  token_.clear();
  auto found = json::parse(call("GET", "/.well-known/matrix/client").body);
  EXPECT_EQ(found["m.homeserver"]["base_url"], server_.base_url());
}

TEST_F(ServerTest, LegacyDownloadIsFrozenAndNeedsNoToken) {
  auto uploaded = call("POST", "/_matrix/media/v3/upload", "x", "text/plain");
  const std::string id = json::parse(uploaded.body)["content_uri"].get<std::string>().substr(16);
  token_.clear();
  for (const std::string path : {"/download/localhost/", "/thumbnail/localhost/"}) {
    auto legacy = call("GET", "/_matrix/media/v3" + path + id);
    EXPECT_EQ(legacy.status, 404);
    EXPECT_EQ(json::parse(legacy.body)["errcode"], "M_NOT_FOUND");
  }
  // The same id on the newer path answers 401, so there a missing token is what counts, while the
  // legacy paths above report the media as not found.
  EXPECT_EQ(call("GET", "/_matrix/client/v1/media/download/localhost/" + id).status, 401);
}

TEST_F(ServerTest, RequestLogRecordsPathsWithoutQueries) {
  call("GET", "/_matrix/client/v3/sync?timeout=0");
  auto log = server_.request_log();
  // `call` returns after the response, and the server logs a request before answering it, so the
  // last entry is this sync and not the login from `SetUp`.
  EXPECT_EQ(log.back(), "GET /_matrix/client/v3/sync");
}

}  // namespace
}  // namespace brelk::homeserver
