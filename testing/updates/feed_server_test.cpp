/*
 * Exercises the feed server over real loopback connections with a small blocking client. The tests
 * cover plain status answers, a signed release passed through the updater's own parsing, selection
 * and verification functions, and chunked transfer.
 */
#include "testing/updates/feed_server.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "core/update/feed.h"
#include "core/update/updater.h"

namespace brelk::testing_updates {
namespace {

namespace http = boost::beast::http;

// Opens a new connection per call and closes it on return. The Beast and Asio overloads used here
// throw on failure, which fails the calling test. The 11 means HTTP/1.1.
http::response<http::string_body> get(const FeedServer& server, std::string_view path) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), server.port()});
  http::request<http::empty_body> request{http::verb::get, path, 11};
  request.set(http::field::host, "127.0.0.1");
  http::write(socket, request);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  return response;
}

TEST(FeedServer, AnswersNoContentAndUnknownPaths) {
  FeedServer server;
  server.set_no_update();
  EXPECT_EQ(get(server, FeedServer::kFeedPath).result_int(), 204);
  EXPECT_EQ(get(server, "/nothing").result_int(), 404);
  // Hits are kept per path, so the request for "/nothing" does not add to the feed's count.
  EXPECT_EQ(server.hits(), 1);
  EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(server.port()) + "/brelk-updates/latest.json");
}

TEST(FeedServer, PublishesASignedPackageTheUpdaterAccepts) {
  // Static, so the key pair is generated when the test first gets here and its folder is removed
  // at normal process exit.
  static const TestSigner signer;
  FeedServer server;
  server.publish("0.5.15", std::string(3000, 'z'), signer, R"({"min_version":"0.5.15"})");
  auto feed = get(server, FeedServer::kFeedPath);
  ASSERT_EQ(feed.result_int(), 200);
  auto release = update::parse_release(feed.body());
  ASSERT_TRUE(release) << release.error().message;
  EXPECT_EQ(release->raw["min_version"], "0.5.15");
  auto offered =
      update::offered_update(*release, *update::parse_version("0.5.14"), update::this_platform_keys());
  // Two layers are checked: the call must have succeeded, and it must have found an update. 0.5.15
  // is offered because the running version is given as 0.5.14.
  ASSERT_TRUE(offered && *offered);
  const auto& entry = **offered;
  // rfind with position 0 tests for a prefix. With the scheme, host and port confirmed, cutting
  // that many characters leaves the path, here "/packages/brelk-0.5.15.pkg", which get() needs.
  ASSERT_EQ(entry.url.rfind(server.url(""), 0), 0u);
  auto package = get(server, entry.url.substr(server.url("").size()));
  EXPECT_EQ(package[http::field::content_length], "3000");
  auto key = update::parse_public_key(signer.public_key_setting());
  ASSERT_TRUE(key);
  // Checks the signature against the bytes as downloaded, so changes made in serving would show up
  // too.
  EXPECT_TRUE(update::verify_package(*key, entry, package.body()));
  auto minisig = get(server, entry.url.substr(server.url("").size()) + ".minisig");
  EXPECT_NE(minisig.body().find("trusted comment: timestamp:"), std::string::npos);
}

// The last Route field selects chunked coding. The client must still assemble all 100000 bytes
// although no Content-Length announces them.
TEST(FeedServer, ChunkedBodiesHaveNoLength) {
  FeedServer server;
  server.set("/p", Route{200, std::string(100000, 'c'), "application/octet-stream", true});
  auto response = get(server, "/p");
  EXPECT_EQ(response.body().size(), 100000u);
  EXPECT_EQ(response.count(http::field::content_length), 0u);
  EXPECT_TRUE(response.chunked());
}

}  // namespace
}  // namespace brelk::testing_updates
