/*
 * Checks parse_invite_link against a table of texts, each with the code expected or none.
 */
#include "core/invite_links/short_code.h"

#include <gtest/gtest.h>

namespace brelk::invite_links {
namespace {

TEST(ParseInviteLink, Forms) {
  struct Case {
    const char* text;
    std::optional<std::string> code;
  };
  // Seven and nine letters fail on either side of the required eight, and a hyphen ends the run
  // after four. The upper-case scheme fails because prefixes are compared exactly.
  for (const auto& c :
       {Case{"https://join.zorv.org/t/AbCd1234", "AbCd1234"},
        Case{"  see https://brelk.zorv.org/t/ZZZZ9999?x=1 ", "ZZZZ9999"},
        Case{"zorv-brelk://t/abcdefgh", "abcdefgh"}, Case{"zorv-brelk://t/abcdefg", std::nullopt},
        Case{"zorv-brelk://t/abcdefghi", std::nullopt}, Case{"zorv-brelk://t/abcd-efgh", std::nullopt},
        Case{"https://example.org/t/AbCd1234", std::nullopt}, Case{"ZORV-BRELK://t/abcdefgh", std::nullopt},
        // The first form present decides; a later one is not tried.
        Case{"zorv-brelk://t/abcdefgh join.zorv.org/t/short", std::nullopt}}) {
    EXPECT_EQ(parse_invite_link(c.text), c.code) << c.text;
  }
}

}  // namespace
}  // namespace brelk::invite_links
