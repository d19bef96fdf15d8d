/*
 * Checks choose_proxy() against a made-up environment, so the results do not depend on the
 * variables of the machine that runs the tests. Each case carries settings, variables and a URL;
 * the parameterized test puts the variables behind brelk::env, makes the choice and compares both
 * of its strings.
 */
#include "platform/http/proxy.h"

#include <gtest/gtest.h>

#include <map>

#include "base/env/env.h"

namespace brelk::http {
namespace {

struct ChoiceCase {
  std::string name;
  ProxySettings settings;
  // The whole environment of the case: a name not in the map reads as unset.
  std::map<std::string, std::string> environment;
  std::string url;
  ProxyChoice expected;
};

class ChooseProxyTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseProxyTest, PicksTheVariableForTheScheme) {
  const auto& param = GetParam();
  // In place before the choice is made, so that its lookups land in the map. Names match exactly,
  // so LowerCaseNames passes only if the lower-case names are asked for too.
  env::ScopedSource source([&](std::string_view name) -> std::optional<std::string> {
    auto found = param.environment.find(std::string(name));
    if (found == param.environment.end())
      return std::nullopt;
    return found->second;
  });
  auto choice = choose_proxy(param.settings, param.url);
  EXPECT_EQ(choice.proxy, param.expected.proxy);
  EXPECT_EQ(choice.no_proxy, param.expected.no_proxy);
}

// The two hosts differ so that a mix-up of the schemes shows in the result.
const std::map<std::string, std::string> kBoth = {{"HTTPS_PROXY", "http://secure:3128"},
                                                  {"HTTP_PROXY", "http://plain:3128"},
                                                  {"NO_PROXY", "localhost,.lan"}};

// Off and Fixed run with kBoth to show that those modes ignore the variables, NO_PROXY included.
// The case names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseProxyTest,
    ::testing::Values(
        ChoiceCase{"Https", {}, kBoth, "https://m.org/x", {"http://secure:3128", "localhost,.lan"}},
        ChoiceCase{
            "HttpsUpperCaseScheme", {}, kBoth, "HTTPS://m.org/x", {"http://secure:3128", "localhost,.lan"}},
        ChoiceCase{"Http", {}, kBoth, "http://m.org/x", {"http://plain:3128", "localhost,.lan"}},
        ChoiceCase{"LowerCaseNames",
                   {},
                   {{"https_proxy", "http://p:1"}, {"no_proxy", "a"}},
                   "https://m.org",
                   {"http://p:1", "a"}},
        ChoiceCase{"EmptyVariableIsUnset", {}, {{"HTTPS_PROXY", ""}}, "https://m.org", {}},
        ChoiceCase{"Nothing", {}, {}, "https://m.org", {}},
        ChoiceCase{"Off", {.mode = ProxyMode::off}, kBoth, "https://m.org", {}},
        ChoiceCase{"Fixed",
                   {.mode = ProxyMode::fixed, .url = "socks5h://127.0.0.1:9"},
                   kBoth,
                   "https://m.org",
                   {"socks5h://127.0.0.1:9", ""}}),
    [](const auto& test_info) { return test_info.param.name; });

}  // namespace
}  // namespace brelk::http
