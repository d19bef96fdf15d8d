/*
 * Runs the language lookup against made-up environments and compares the tags and their order.
 */
#include "platform/shell/languages.h"

#include <gtest/gtest.h>

#include <map>

#include "base/env/env.h"

namespace brelk::shell {
namespace {

TEST(PreferredLanguages, FollowTheLocaleVariables) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env vars;
    std::vector<std::string> tags;
  };
  for (const auto& [vars, tags] : {
           // LANGUAGE comes before LANG and may give several tags. LC_ALL set to "C" yields none,
           // although LANG names Russian, because the search stops at the first variable that is
           // set.
           Case{{{"LANG", "ru_RU.UTF-8"}}, {"ru-RU"}},
           Case{{{"LANGUAGE", "uk:ru_RU"}, {"LANG", "en_US.UTF-8"}}, {"uk", "ru-RU"}},
           Case{{{"LC_ALL", "de_DE@euro"}, {"LANG", "ru_RU.UTF-8"}}, {"de-DE"}},
           Case{{{"LC_ALL", "C"}, {"LANG", "ru_RU.UTF-8"}}, {}},
           Case{{{"LANG", "C.UTF-8"}}, {}},
           Case{{}, {}},
       }) {
    // Answers lookups from the case's own map, so the variables of the machine running the test
    // play no part.
    env::ScopedSource source([vars](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      return it == vars.end() ? std::nullopt : std::optional(it->second);
    });
    EXPECT_EQ(preferred_languages(), tags);
  }
}

}  // namespace
}  // namespace brelk::shell
