#include "core/voice/transports.h"

#include <gtest/gtest.h>

#include "base/text/participant_identity.h"
#include "platform/matrix/test_accounts.h"
#include "testing/mediaserver/token/access_token.h"

namespace brelk::voice {
namespace {

using nlohmann::json;

const std::string kApiKey = "brelk-dev";
const std::string kSecret = "transports-secret";

TEST(SelectLivekitTransports, KeepsUsableTransportsInOrder) {
  const json list = json::array({
      json{{"type", "livekit"}, {"livekit_service_url", "https://jwt.example//"}},
      json{{"type", "livekit"}, {"livekit_service_url", 7}, {"url", "wss://sfu.example/"}},
      json{{"type", "LiveKit"}, {"url", "wss://skipped"}},
      json{{"url", "wss://no-type"}},
      json{{"type", "livekit"}},
      json{{"type", "livekit"}, {"livekit_service_url", "///"}, {"url", "wss://ignored"}},
      "not an object",
  });
  const auto routes = select_livekit_transports(list);
  ASSERT_EQ(routes.size(), 3u);
  EXPECT_EQ(std::get<ServiceRoute>(routes[0]).url, "https://jwt.example");
  EXPECT_EQ(std::get<ProxyRoute>(routes[1]).url, "wss://sfu.example/");
  EXPECT_EQ(std::get<ServiceRoute>(routes[2]).url, "");
}

TEST(SelectedUrlFromConflict, ReadsTheUrlAfterTheKey) {
  struct Case {
    std::string text;
    std::optional<std::string> url;
  };
  const std::vector<Case> cases = {
      {R"(get_token: HTTP 409 Conflict: {"selected_url":"wss://b.example/x","a":1})", "wss://b.example/x"},
      {R"(get_token: HTTP 409 Conflict: {"selected_url": "ws://b:7880"})", "ws://b:7880"},
      {"get_token: HTTP 409 Conflict: selected_url wss://c d", std::nullopt},
      {R"(get_token: HTTP 409 Conflict: {"selected_url":7,"hint":"wss://elsewhere"})", std::nullopt},
      {R"(get_token: HTTP 409 Conflict: {"why":"wss://old","selected_url":"wss://new"})", "wss://new"},
      {R"(get_token: HTTP 409 Conflict: {"selected_url":"https://b.example"}: from {x})",
       "https://b.example"},
      {R"(get_token: HTTP 503 Service Unavailable: {"selected_url":"wss://b"})", std::nullopt},
      {"get_token: HTTP 409 Conflict: {}", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selected_url_from_conflict(c.text), c.url) << c.text;
  }
}

TEST(ReadJwtResponse, FailsWithStatusAndTheStartOfTheBody) {
  EXPECT_TRUE(read_jwt_response({.status = 204}, "get_token"));
  auto overloaded = read_jwt_response({.status = 503, .body = "overloaded"}, "get_token");
  ASSERT_FALSE(overloaded);
  EXPECT_EQ(overloaded.error().chain_text(), "get_token: HTTP 503 Service Unavailable: overloaded");
  auto odd = read_jwt_response({.status = 599, .body = "x"}, "get_token (proxy)");
  EXPECT_EQ(odd.error().chain_text(), "get_token (proxy): HTTP 599 <unknown status code>: x");
  // Characters, not bytes: 1,000 two-byte letters keep 300 letters.
  std::string long_body;
  for (int i = 0; i < 1000; ++i) {
    long_body += "ж";
  }
  auto cut = read_jwt_response({.status = 500, .body = long_body + "\xff"}, "get_token");
  const std::string prefix = "get_token: HTTP 500 Internal Server Error: ";
  EXPECT_EQ(cut.error().chain_text(), prefix + long_body.substr(0, 600));
}

class DiscoveryTest : public ::testing::Test {
 protected:
  DiscoveryTest() {
    client_ = accounts_.signed_in("ann");
    auto room = accounts_.run(client_->create_room(json{{"name", "voice"}}));
    EXPECT_TRUE(room) << room.error().chain_text();
    room_ = room.value_or("");
  }

  void add_service(const std::string& name, const std::string& url) {
    server_.with_world([&](homeserver::World& world) {
      world.add_media_service(name, {.url = url, .api_key = kApiKey, .api_secret = kSecret});
      return 0;
    });
  }

  Result<MediaAccess> discover() {
    return accounts_.run(discover_livekit_transports({client_, http_}, room_, "member"));
  }

  std::size_t token_requests(const std::string& name) {
    std::size_t count = 0;
    for (const auto& line : server_.request_log()) {
      count += line == "POST /livekit/" + name + "/get_token" ? 1 : 0;
    }
    return count;
  }

  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  std::shared_ptr<http::Client> http_ = std::make_shared<http::Client>(accounts_.pool().get_executor());
  std::shared_ptr<matrix::Client> client_;
  std::string room_;
};

TEST_F(DiscoveryTest, ATokenServiceGivesAServerAndATokenItAccepts) {
  add_service("a", "ws://127.0.0.1:7880");
  auto access = discover();
  ASSERT_TRUE(access) << access.error().chain_text();
  EXPECT_EQ(access->url, "ws://127.0.0.1:7880");
  EXPECT_EQ(access->fallback_from, std::nullopt);
  auto grant =
      mediaserver::verify_access_token(access->jwt, kApiKey, kSecret, std::chrono::system_clock::now());
  ASSERT_TRUE(grant) << grant.error().chain_text();
  const auto session = client_->session().value();
  EXPECT_EQ(grant->identity, participant_identity(session.user_id, session.device_id));
  EXPECT_EQ(grant->room, room_);
}

TEST_F(DiscoveryTest, AGatewayFailureMovesToTheNextTransport) {
  add_service("a", "ws://a");
  add_service("b", "ws://b");
  server_.add_fault({.path_contains = "/livekit/a/", .status = 503});
  auto access = discover();
  ASSERT_TRUE(access) << access.error().chain_text();
  EXPECT_EQ(access->url, "ws://b");
  EXPECT_EQ(access->fallback_from, server_.with_world([](auto& w) { return w.media_service_url("a"); }));
}

TEST_F(DiscoveryTest, AnyOtherFailureEndsAtOnce) {
  add_service("a", "ws://a");
  add_service("b", "ws://b");
  server_.add_fault({.path_contains = "/livekit/a/", .status = 401});
  auto access = discover();
  ASSERT_FALSE(access);
  EXPECT_NE(access.error().chain_text().find("get_token: HTTP 401 Unauthorized"), std::string::npos);
  EXPECT_EQ(token_requests("b"), 0u);
}

TEST_F(DiscoveryTest, AllGatewaysFailingGivesTheLastFailure) {
  add_service("a", "ws://a");
  add_service("b", "ws://b");
  server_.add_fault({.path_contains = "/livekit/a/", .status = 502});
  server_.add_fault({.path_contains = "/livekit/b/", .status = 504});
  auto access = discover();
  ASSERT_FALSE(access);
  EXPECT_NE(access.error().chain_text().find("HTTP 504"), std::string::npos);
}

TEST_F(DiscoveryTest, AConflictGoesToTheTransportItNames) {
  add_service("a", "ws://a");
  // The second transport is asked through the homeserver; the conflict names its media server.
  server_.with_world([&](homeserver::World& world) {
    world.add_media_service("b", {.url = "ws://b", .api_key = kApiKey, .api_secret = kSecret});
    world.set_rtc_transports(
        json::array({json{{"type", "livekit"}, {"livekit_service_url", world.media_service_url("a")}},
                     json{{"type", "livekit"}, {"url", "ws://b"}}}));
    world.set_media_conflict("ws://b");
    return 0;
  });
  auto access = discover();
  ASSERT_TRUE(access) << access.error().chain_text();
  EXPECT_EQ(access->url, "ws://b");
  EXPECT_EQ(access->fallback_from, std::nullopt);
}

TEST_F(DiscoveryTest, AConflictNamingNoTransportFails) {
  add_service("a", "ws://a");
  server_.with_world([&](homeserver::World& world) {
    world.set_media_conflict("wss://elsewhere");
    return 0;
  });
  auto access = discover();
  ASSERT_FALSE(access);
  EXPECT_NE(access.error().chain_text().find("HTTP 409 Conflict"), std::string::npos);
}

TEST_F(DiscoveryTest, NoMediaTransportIsNamed) {
  auto access = discover();
  ASSERT_FALSE(access);
  EXPECT_EQ(access.error().chain_text(), "homeserver has no livekit transport");
}

TEST_F(DiscoveryTest, TheServiceRefusesAUserOutsideTheRoom) {
  add_service("a", "ws://a");
  auto other = accounts_.signed_in("bob");
  auto access = accounts_.run(discover_livekit_transports({other, http_}, room_, "member"));
  ASSERT_FALSE(access);
  EXPECT_NE(access.error().chain_text().find("HTTP 403 Forbidden"), std::string::npos);
}

}  // namespace
}  // namespace brelk::voice
