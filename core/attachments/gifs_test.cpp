// GIF search through the maker's service on the homeserver double, and GIF files from media hosts that
// are TLS fronts of the same double on loopback names.
#include "core/attachments/gifs.h"

#include <gtest/gtest.h>

#include "core/attachments/test_world.h"

namespace brelk::attachments {
namespace {

using nlohmann::json;

// Gives each test its own cache and a small host list served by local TLS fronts. Three fronts are
// allowed, two by exact name and `media7` by the provider rule; the fourth is outside the list, so
// refusals can be tested against a host that really exists.
class GifTest : public testing::WebWorld {
 protected:
  std::string media_url(const TlsHost& host, const std::string& name) {
    return "https://" + host.front->authority() + "/gifmedia/" + name;
  }
  // Runs the coroutine to its end with the fixture's cache, so fetches within one test see each
  // other's results.
  Result<std::string> fetch(const std::string& url) { return run(gif_fetch(*http_, hosts_, cache_, url)); }

  TlsHost& media_ = tls_host("media.gifs.localhost");
  TlsHost& second_ = tls_host("i.gifs.localhost");
  TlsHost& third_ = tls_host("media7.provider.localhost");
  TlsHost& other_ = tls_host("elsewhere.localhost");
  GifHosts hosts_{.hosts = {"media.gifs.localhost", "i.gifs.localhost"},
                  .provider_domain = "provider.localhost"};
  GifCache cache_;
};

// Compares the whole parameter map the double recorded, so an extra parameter fails the test as
// well as a missing one. This also shows that an empty `pos` is not sent, just like an absent one.
TEST_F(GifTest, SearchSendsTheTrimmedQueryWithTheAccountsToken) {
  // One hundred letters must arrive as 80, the value of kGifQueryLength.
  const std::string hundred(100, 'q');
  struct Case {
    std::string query;
    std::optional<std::string> pos;
    std::map<std::string, std::string> sent;
  };
  const std::vector<Case> cases = {
      {"  cats  ", std::nullopt, {{"q", "cats"}, {"kind", "search"}}},
      {"   ", std::nullopt, {{"kind", "trending"}}},
      {hundred, "", {{"q", std::string(80, 'q')}, {"kind", "search"}}},
      {"котики", "1", {{"q", "котики"}, {"pos", "1"}, {"kind", "search"}}},
  };
  for (const auto& c : cases) {
    auto reply = run(gif_search(*http_, alice_, c.query, c.pos));
    ASSERT_TRUE(reply) << reply.error().chain_text();
    EXPECT_TRUE((*reply)["results"].is_array());
    auto sent = server_.with_world([](homeserver::World& world) { return world.gif_queries().back(); });
    // The recorded user is the same account in each case and not part of the comparison.
    sent.erase("user");
    EXPECT_EQ(sent, c.sent) << c.query;
  }
}

// Two statuses share the `gifs_off` code and 429 has its own; the rest keep their number in plain
// text. 599 covers a status without a known reason phrase.
TEST_F(GifTest, ServiceRefusalsBecomeCodes) {
  const std::vector<std::pair<int, std::string>> cases = {
      {404, "code:gifs_off: Поиск GIF на сервере Brelk ещё не подключён"},
      {503, "code:gifs_off: Поиск GIF на сервере Brelk ещё не подключён"},
      {429, "code:gifs_rate: Слишком часто — подождите немного"},
      {400, "gif search: 400 Bad Request"},
      {599, "gif search: 599 <unknown status code>"},
  };
  for (const auto& [status, text] : cases) {
    // The status is set in the double before each search, and the lambda returns a dummy 0 as its
    // result.
    server_.with_world([status = status](homeserver::World& world) {
      world.set_gif_status(status);
      return 0;
    });
    auto reply = run(gif_search(*http_, alice_, "cats", std::nullopt));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message(), text);
  }
  // A null client fails before any request is built, so the status left over from the loop doesn't
  // matter.
  auto signed_out = run(gif_search(*http_, nullptr, "cats", std::nullopt));
  EXPECT_EQ(signed_out.error().message(), "not logged in");
}

// Covers both ways in, exact names and the provider's "media…" hosts, along with near misses: the
// bare provider domain, a provider host without the prefix, and an allowed name with extra text in
// front.
TEST_F(GifTest, HostRule) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"media.gifs.localhost", true},
      {"MEDIA.GIFS.LOCALHOST.", true},
      {"media7.provider.localhost", true},
      {"mediax.provider.localhost", true},
      {"cdn.provider.localhost", false},
      {"provider.localhost", false},
      {"127.0.0.1", false},
      {"evil-media.gifs.localhost", false},
  };
  for (const auto& [host, allowed] : cases) {
    EXPECT_EQ(hosts_.allows(host), allowed) << host;
  }
}

TEST_F(GifTest, FilesComeFromAllowedHostsOnceAndWithinTheirSize) {
  server_.with_world([](homeserver::World& world) {
    world.add_gif_file("cat.gif", "GIF89a-cat");
    // This file and the next sit on both sides of the limit: exactly 15,728,640 bytes must pass
    // and one more must fail.
    world.add_gif_file("exact.gif", std::string(kGifFileLimit, 'e'));
    world.add_gif_file("big.gif", std::string(kGifFileLimit + 1, 'b'));
    return 0;
  });
  EXPECT_EQ(fetch(media_url(media_, "cat.gif")).value(), "GIF89a-cat");
  // Counted after the first fetch, so an unchanged count proves that the second was answered from
  // the cache.
  const auto requests = server_.request_log().size();
  EXPECT_EQ(fetch(media_url(media_, "cat.gif")).value(), "GIF89a-cat");  // from the cache
  EXPECT_EQ(server_.request_log().size(), requests);
  // The cache key is the full URL, so a different query string is a miss even though the double
  // serves the same file.
  EXPECT_EQ(fetch(media_url(media_, "cat.gif?x=1")).value(), "GIF89a-cat");  // another URL: fetched
  EXPECT_EQ(server_.request_log().size(), requests + 1);

  EXPECT_EQ(fetch(media_url(media_, "exact.gif"))->size(), kGifFileLimit);
  EXPECT_EQ(fetch(media_url(media_, "big.gif")).error().message(), "gif too large");
  EXPECT_EQ(fetch(media_url(media_, "none.gif")).error().message(), "gif: 404 Not Found");
  // One case for each reason: plain HTTP on an allowed host, an IP address, and a host that is not
  // listed.
  const std::vector<std::string> refused = {"http://media.gifs.localhost/gifmedia/cat.gif",
                                            "https://127.0.0.1/cat.gif", media_url(other_, "cat.gif")};
  for (const std::string& url : refused) {
    EXPECT_EQ(fetch(url).error().message(), "not a gif host") << url;
  }
}

// From `two.gif` the path is two, one, end: three requests, the most allowed. Starting at
// `three.gif` adds one hop, so the third answer is still a redirect and its 302 becomes the error.
// `away.gif` stops after its first answer because the target host isn't allowed.
TEST_F(GifTest, RedirectsOnlyTwiceAndOnlyBetweenMediaHosts) {
  server_.with_world([&](homeserver::World& world) {
    world.add_gif_file("end.gif", "GIF89a-end");
    world.add_gif_redirect("two.gif", media_url(second_, "one.gif"));
    world.add_gif_redirect("one.gif", media_url(third_, "end.gif"));
    world.add_gif_redirect("three.gif", media_url(media_, "two.gif"));
    world.add_gif_redirect("away.gif", media_url(other_, "end.gif"));
    return 0;
  });
  EXPECT_EQ(fetch(media_url(media_, "two.gif")).value(), "GIF89a-end");
  EXPECT_EQ(fetch(media_url(media_, "three.gif")).error().message(), "gif: 302 Found");
  EXPECT_EQ(fetch(media_url(media_, "away.gif")).error().message(), "gif: 302 Found");
}

TEST(ProductGifHosts, TheProvidersHostsAndNothingElse) {
  const GifHosts hosts = product_gif_hosts();
  EXPECT_EQ(hosts.hosts.size(), 7U);
  EXPECT_TRUE(hosts.allows("media.tenor.com"));
  // Not in the exact list, so it passes by the provider rule alone.
  EXPECT_TRUE(hosts.allows("media3.giphy.com"));
  EXPECT_FALSE(hosts.allows("giphy.com"));
  EXPECT_FALSE(hosts.allows("tenor.com"));
}

// Four files of 20 MiB are 83,886,080 bytes, over the limit of 67,108,864; dropping "a" leaves
// 62,914,560, which fits.
TEST(GifCacheTest, TheOldestLeaveFirstPast64MiB) {
  GifCache cache;
  const std::string twenty(20 << 20, 'x');
  for (const char* url : {"a", "b", "c", "d"}) {
    cache.add(url, twenty);
  }
  EXPECT_FALSE(cache.find("a"));
  EXPECT_TRUE(cache.find("b") && cache.find("d"));
  EXPECT_EQ(cache.bytes(), 3 * twenty.size());
}

}  // namespace
}  // namespace brelk::attachments
