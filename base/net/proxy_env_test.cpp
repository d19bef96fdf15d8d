#include "base/net/proxy_env.h"

#include <gtest/gtest.h>

#include <map>

#include "base/env/env.h"

namespace brelk::net {
namespace {

class ProxyEnv : public ::testing::Test {
 protected:
  std::map<std::string, std::string> variables_;
  env::ScopedSource env_{[this](std::string_view name) -> std::optional<std::string> {
    auto found = variables_.find(std::string(name));
    return found == variables_.end() ? std::nullopt : std::optional(found->second);
  }};
};

TEST(NoProxy, CoversNamesTheirSubdomainsAndEverythingForAStar) {
  const std::string list = "localhost, .example.org,127.0.0.1:8080,[::1]";
  for (const auto& [host, covered] : std::vector<std::pair<std::string, bool>>{
           {"localhost", true},
           {"LOCALHOST", true},
           {"example.org", true},
           {"media.example.org", true},
           {"badexample.org", false},
           {"127.0.0.1", true},
           {"::1", true},
           {"[::1]", true},
           {"hs.test", false},
       }) {
    EXPECT_EQ(no_proxy_covers(list, host), covered) << host;
  }
  EXPECT_TRUE(no_proxy_covers("*", "anything.test"));
  EXPECT_FALSE(no_proxy_covers("", "anything.test"));
}

TEST_F(ProxyEnv, SecureSchemesTakeTheHttpsProxyUnlessNoProxyListsTheHost) {
  variables_["https_proxy"] = "http://127.0.0.1:3128";
  variables_["NO_PROXY"] = "localhost,127.0.0.1";
  auto wss = proxy_for("wss", "media.test");
  ASSERT_TRUE(wss);
  EXPECT_EQ(wss->host, "127.0.0.1");
  EXPECT_EQ(wss->port, "3128");
  EXPECT_TRUE(proxy_for("HTTPS", "media.test"));
  EXPECT_FALSE(proxy_for("wss", "localhost"));
  EXPECT_FALSE(proxy_for("ws", "media.test")) << "plain schemes read HTTP_PROXY";
  variables_["HTTP_PROXY"] = "proxy.lan:8080";
  auto ws = proxy_for("ws", "media.test");
  ASSERT_TRUE(ws);
  EXPECT_EQ(ws->host + ":" + ws->port, "proxy.lan:8080");
  variables_["HTTP_PROXY"] = "socks5://proxy.lan:1080";
  EXPECT_FALSE(proxy_for("ws", "media.test")) << "only HTTP proxies tunnel with CONNECT";
}

TEST_F(ProxyEnv, CredentialsInTheAddressBecomeTheBasicProxyAuthorization) {
  variables_["HTTPS_PROXY"] = "http://brelk:s%3Acret@127.0.0.1:3128";
  auto proxy = proxy_for("wss", "media.test");
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->host, "127.0.0.1");
  EXPECT_EQ(proxy->authorization, "Basic YnJlbGs6czpjcmV0");  // "brelk:s:cret"
  variables_["HTTPS_PROXY"] = "http://127.0.0.1:3128";
  EXPECT_EQ(proxy_for("wss", "media.test")->authorization, "");
}

}  // namespace
}  // namespace brelk::net
