/*
 * Pins the exact output of the sign-in helpers, edge cases included, so a change in trimming,
 * scheme detection or token length shows up here. The tests need no server.
 */
#include "core/account/sign_in_inputs.h"

#include <gtest/gtest.h>

namespace brelk::account {
namespace {

TEST(NormalizeHomeserverUrl, Cases) {
  struct Case {
    std::string_view typed;
    std::string_view url;
  };
  // U+3000 is the ideographic space, so trimming has to go beyond ASCII blanks for the second case
  // to reach the default.
  for (auto [typed, url] :
       {Case{"", "https://default.example"}, Case{" \u3000 ", "https://default.example"},
        Case{"matrix.org//", "https://matrix.org"}, Case{"///", "https://"},
        Case{"http://localhost:8008/", "http://localhost:8008"}, Case{"ftp://x/", "ftp://x"},
        Case{"https://", "https:"}, Case{"  hs.example  ", "https://hs.example"}}) {
    EXPECT_EQ(normalize_homeserver_url(typed, "https://default.example"), url) << typed;
  }
}

TEST(LoginIdentifier, EmailOrUser) {
  using nlohmann::json;
  EXPECT_EQ(login_identifier(" Alice@Example.ORG "),
            (json{{"type", "m.id.thirdparty"}, {"medium", "email"}, {"address", "alice@example.org"}}));
  EXPECT_EQ(login_identifier("@alice:example.org"),
            (json{{"type", "m.id.user"}, {"user", "@alice:example.org"}}));
  // No dot follows the "@", so this stays a user name.
  EXPECT_EQ(login_identifier("a@localhost"), (json{{"type", "m.id.user"}, {"user", "a@localhost"}}));
  EXPECT_EQ(login_identifier(" Alice "), (json{{"type", "m.id.user"}, {"user", "Alice"}}));
}

TEST(RandomToken, Is43CharactersAndFresh) {
  auto a = random_base64_token();
  auto b = random_base64_token();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 43u);
  // Two equal 256-bit values are practically impossible; equality would mean the source repeats
  // itself.
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace brelk::account
