/*
 * Checks ordering, round trip and refusal of version texts, mostly through tables of parameterised
 * cases. Valid texts go through v(), which parses and unwraps them; malformed ones go to
 * parse_version directly so that the error can be examined.
 */
#include "core/update/semver.h"

#include <gtest/gtest.h>

#include <string>

namespace brelk::update {
namespace {

// After a failed parse this reports the text and its error and carries on with 0.0.0, so a later
// comparison in the same test may fail as well.
Version v(std::string_view text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().message());
  return parsed.value_or(Version{});
}

struct OrderCase {
  const char* lower;
  const char* higher;
};

class Precedence : public testing::TestWithParam<OrderCase> {};

// Asks in both directions, so an ordering that answers "less" whichever way round it is called
// would not pass.
TEST_P(Precedence, OrdersBothWays) {
  auto lo = v(GetParam().lower);
  auto hi = v(GetParam().higher);
  EXPECT_LT(lo, hi);
  EXPECT_GT(hi, lo);
  EXPECT_NE(lo, hi);
}

// Each pair differs in the one thing its group is about. Compared as text, 0.5.9 would land above
// 0.5.14. The last pair shows that the pre-release part is settled before build metadata is looked
// at.
INSTANTIATE_TEST_SUITE_P(
    SemVer, Precedence,
    testing::Values(
        // Numbers compare numerically, not as text.
        OrderCase{"0.5.14", "0.5.15"}, OrderCase{"0.5.9", "0.5.14"}, OrderCase{"0.9.0", "0.10.0"},
        OrderCase{"1.99.99", "2.0.0"}, OrderCase{"18446744073709551614.0.0", "18446744073709551615.0.0"},
        // A release is above its pre-releases.
        OrderCase{"0.5.14-rc.1", "0.5.14"}, OrderCase{"1.0.0-alpha", "1.0.0"},
        // The chain of the SemVer 2.0.0 text.
        OrderCase{"1.0.0-alpha", "1.0.0-alpha.1"}, OrderCase{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        OrderCase{"1.0.0-alpha.beta", "1.0.0-beta"}, OrderCase{"1.0.0-beta", "1.0.0-beta.2"},
        OrderCase{"1.0.0-beta.2", "1.0.0-beta.11"}, OrderCase{"1.0.0-beta.11", "1.0.0-rc.1"},
        // Alphanumeric identifiers compare as ASCII text; numeric ones are below them.
        OrderCase{"1.0.0-Z", "1.0.0-a"}, OrderCase{"1.0.0-9", "1.0.0-a"},
        OrderCase{"1.0.0-rc.9", "1.0.0-rc.a"},
        // Build metadata only breaks ties.
        OrderCase{"1.0.0", "1.0.0+build"}, OrderCase{"1.0.0+build.1", "1.0.0+build.2"},
        OrderCase{"1.0.0+2", "1.0.0+10"}, OrderCase{"1.0.0-rc.1+zzz", "1.0.0"}));

TEST(Version, EqualOnlyWhenIdentical) {
  EXPECT_EQ(v("0.5.14"), v("0.5.14"));
  EXPECT_EQ(v("1.0.0-rc.1+b.7"), v("1.0.0-rc.1+b.7"));
}

// Covers a hyphen inside an identifier: the pre-release part starts at the first '-', so "x-y"
// stays whole.
TEST(Version, ReadsEveryPart) {
  auto x = v("12.0.345-rc.1.x-y+exp.sha.5114f85");
  EXPECT_EQ(x.major, 12u);
  EXPECT_EQ(x.minor, 0u);
  EXPECT_EQ(x.patch, 345u);
  EXPECT_EQ(x.pre, (std::vector<std::string>{"rc", "1", "x-y"}));
  EXPECT_EQ(x.build, (std::vector<std::string>{"exp", "sha", "5114f85"}));
  EXPECT_EQ(x.to_string(), "12.0.345-rc.1.x-y+exp.sha.5114f85");
}

class Malformed : public testing::TestWithParam<const char*> {};

TEST_P(Malformed, IsRefusedWithAMessage) {
  auto parsed = parse_version(GetParam());
  ASSERT_FALSE(parsed) << GetParam();
  EXPECT_FALSE(parsed.error().message().empty());
}

// "1.-2.3" is refused in a roundabout way: the '-' starts a pre-release part, which leaves "1." as
// the core, and the patch number is then reported missing. The long number is one above the 64-bit
// maximum.
INSTANTIATE_TEST_SUITE_P(SemVer, Malformed,
                         testing::Values("", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.03",
                                         "1.2.3-", "1.2.3-rc..1", "1.2.3-01", "1.2.3+", "1.2.3+a..b",
                                         "1.2.3-rc_1", " 1.2.3", "1.2.3 ", "a.b.c", "1.-2.3",
                                         "18446744073709551616.0.0", "not a version"));

TEST(Version, MessagesNameThePart) {
  EXPECT_EQ(parse_version("1.2").error().message(),
            "unexpected end of input while parsing patch version number");
  EXPECT_EQ(parse_version("1.02.3").error().message(), "invalid leading zero in minor version number");
}

}  // namespace
}  // namespace brelk::update
