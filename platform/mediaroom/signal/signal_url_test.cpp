/*
 * Checks the built URL by its start and by the query parts it must or must not contain, as well as
 * the addresses that are refused.
 */
#include "platform/mediaroom/signal/signal_url.h"

#include <gtest/gtest.h>

namespace brelk::mediaroom {
namespace {

// Only the start of the URL is compared, as the rest of the query is the subject of other tests.
struct UrlCase {
  std::string name;
  std::string input;
  std::string expected_prefix;
};

class SignalUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(SignalUrlTest, MapsSchemeAndPath) {
  auto url = signal_url(GetParam().input, {.token = "t"});
  ASSERT_TRUE(url.has_value()) << url.error().chain_text();
  EXPECT_EQ(url->substr(0, GetParam().expected_prefix.size()), GetParam().expected_prefix);
}

// The cases cover a trailing slash with and without a base path. The last one has "access_token"
// right after the question mark, which shows that "x=1" was replaced and not extended.
INSTANTIATE_TEST_SUITE_P(
    Schemes, SignalUrlTest,
    testing::Values(UrlCase{"ws", "ws://127.0.0.1:7880", "ws://127.0.0.1:7880/rtc?"},
                    UrlCase{"wss", "wss://sfu.example.org/", "wss://sfu.example.org/rtc?"},
                    UrlCase{"https", "https://sfu.example.org/base/", "wss://sfu.example.org/base/rtc?"},
                    UrlCase{"http_query_fragment", "http://h:1?x=1#f", "ws://h:1/rtc?access_token"}),
    [](const auto& tc) { return tc.param.name; });

// The "+" must arrive as %2B while the dot stays, being an unreserved character. Without a resume
// sid there must be no reconnect parameter.
TEST(SignalUrl, CarriesTokenAndJoinParameters) {
  auto url = signal_url("ws://h:1", {.token = "a.b+c", .auto_subscribe = false});
  ASSERT_TRUE(url.has_value());
  EXPECT_NE(url->find("access_token=a.b%2Bc"), std::string::npos) << *url;
  EXPECT_NE(url->find("auto_subscribe=0"), std::string::npos);
  EXPECT_NE(url->find("protocol=15"), std::string::npos);
  EXPECT_EQ(url->find("reconnect="), std::string::npos);
}

TEST(SignalUrl, ResumeAddsReconnectAndSid) {
  auto url = signal_url("ws://h:1", {.token = "t", .resume_sid = "PA_1"});
  ASSERT_TRUE(url.has_value());
  EXPECT_NE(url->find("reconnect=1&sid=PA_1"), std::string::npos) << *url;
}

// Three different refusals: a scheme that is not supported, text that does not parse, and a valid
// URL without a host.
TEST(SignalUrl, RefusesOtherSchemesAndMissingHost) {
  EXPECT_FALSE(signal_url("ftp://h", {}).has_value());
  EXPECT_FALSE(signal_url("not a url", {}).has_value());
  EXPECT_FALSE(signal_url("ws:/path", {}).has_value());
}

}  // namespace
}  // namespace brelk::mediaroom
