/*
 * Mints access tokens and hands their text to the verifier together with a chosen clock time. Two
 * tests follow accepted tokens and compare the returned grant with the one put in. Refusals run
 * through one parameterized test, where a table row supplies a way to build the token and the
 * exact error message expected for it.
 */
#include "testing/mediaserver/token/access_token.h"

#include <gtest/gtest.h>

namespace brelk::mediaserver {
namespace {

using std::chrono::seconds;
// Minting and checking both take the time as an argument, so a fixed value keeps the expiry
// results independent of the machine's clock.
const auto kNow = std::chrono::system_clock::time_point(seconds(1'800'000'000));

AccessGrant grant() {
  return {.identity = "@a:example.org:DEV", .name = "A", .room = "!room"};
}

TEST(AccessToken, RoundTrips) {
  const auto token = mint_access_token("key", "secret", grant(), kNow, seconds(600));
  auto checked = verify_access_token(token, "key", "secret", kNow + seconds(10));
  ASSERT_TRUE(checked.has_value()) << checked.error().chain_text();
  EXPECT_EQ(checked->identity, "@a:example.org:DEV");
  EXPECT_EQ(checked->room, "!room");
  EXPECT_EQ(checked->name, "A");
  // grant() leaves can_publish unset, so this also pins the value a grant gets by default.
  EXPECT_TRUE(checked->can_publish);
}

TEST(AccessToken, CarriesTheParticipantsAttributes) {
  auto with_attributes = grant();
  with_attributes.attributes = {{"zorv.client", "web"}, {"other", "x"}};
  const auto token = mint_access_token("key", "secret", with_attributes, kNow, seconds(600));
  auto checked = verify_access_token(token, "key", "secret", kNow);
  ASSERT_TRUE(checked.has_value()) << checked.error().chain_text();
  EXPECT_EQ(checked->attributes, with_attributes.attributes);
}

struct BadCase {
  std::string name;
  // A function rather than a string, so that minting runs inside the test body and not while the
  // parameter table is being built.
  std::function<std::string()> token;
  std::string error;
};

class AccessTokenRefusal : public testing::TestWithParam<BadCase> {};

TEST_P(AccessTokenRefusal, Refuses) {
  auto checked = verify_access_token(GetParam().token(), "key", "secret", kNow);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message(), GetParam().error);
}

// Changes the third character after the first dot, which lies in the payload part. Picking B when
// it is already A guarantees a real change, so the old signature can no longer match.
std::string tamper_payload(std::string token) {
  const auto dot = token.find('.');
  token[dot + 3] = token[dot + 3] == 'A' ? 'B' : 'A';
  return token;
}

// The expired token starts 600 s before kNow and lasts 60 s, so it ended 540 s earlier; the
// not_yet token starts 600 s after kNow. Row names become test names, so they must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccessTokenRefusal,
    testing::Values(
        BadCase{"wrong_secret", [] { return mint_access_token("key", "other", grant(), kNow, seconds(60)); },
                "token: bad signature"},
        BadCase{"wrong_key", [] { return mint_access_token("k2", "secret", grant(), kNow, seconds(60)); },
                "token: unknown API key"},
        BadCase{"expired",
                [] { return mint_access_token("key", "secret", grant(), kNow - seconds(600), seconds(60)); },
                "token: expired"},
        BadCase{"not_yet",
                [] { return mint_access_token("key", "secret", grant(), kNow + seconds(600), seconds(60)); },
                "token: not valid yet"},
        BadCase{"tampered",
                [] { return tamper_payload(mint_access_token("key", "secret", grant(), kNow, seconds(60))); },
                "token: bad signature"},
        BadCase{"no_join",
                [] {
                  auto g = grant();
                  g.room_join = false;
                  return mint_access_token("key", "secret", g, kNow, seconds(60));
                },
                "token: no permission to join a room"},
        BadCase{"garbage", [] { return std::string("abc"); }, "token: not a JWT"},
        BadCase{"unsigned", [] { return std::string("eyJhbGciOiJub25lIn0.eyJ9.x"); },
                "token: bad signature"}),
    [](const auto& tc) { return tc.param.name; });

}  // namespace
}  // namespace brelk::mediaserver
