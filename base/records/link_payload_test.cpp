/*
 * Checks how read_link_payload turns JSON text into a LinkPayload and what it reports when it
 * can't. The first tests cover full, sparse and round-tripped input. The table then pins whole
 * error messages, including the line and column that show how much text had been consumed when the
 * error was found.
 */
#include "base/records/link_payload.h"

#include <gtest/gtest.h>

namespace brelk::records {
namespace {

// Covers both ways to an empty optional: `c` is given as null and `i` is absent. The unknown `zz`
// is skipped together with its array.
TEST(LinkPayload, ReadsEveryKeyAndSkipsUnknownOnes) {
  auto r = read_link_payload(
      R"({"v":1,"s":"!space:x","l":"L1","k":"0123456789abcdef","n":"Сервер","by":"Ann","c":null,"zz":[1]})");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(*r, (LinkPayload{.v = 1,
                             .s = "!space:x",
                             .l = "L1",
                             .k = "0123456789abcdef",
                             .n = "Сервер",
                             .by = "Ann",
                             .c = std::nullopt,
                             .i = std::nullopt}));
}

// The keys come in another order than fields() lists them, and `v` is 2: reading does not limit
// the version.
TEST(LinkPayload, NameDefaultsToEmptyAndOptionalKeysToNone) {
  auto r = read_link_payload(R"({"k":"key","l":"L","s":"!s:x","v":2})");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->n, "");
  EXPECT_FALSE(r->by.has_value());
  EXPECT_FALSE(r->c.has_value());
  EXPECT_FALSE(r->i.has_value());
}

// Absent optionals are written as null, not left out, and keys follow the order of fields().
// Reading null back as none is what makes the round trip exact.
TEST(LinkPayload, RoundTripsThroughItsWriter) {
  LinkPayload p{.v = 1, .s = "!s:x", .l = "L", .k = "K", .n = "", .by = std::nullopt, .c = "!c:x", .i = "x"};
  EXPECT_EQ(write_text(p), R"({"v":1,"s":"!s:x","l":"L","k":"K","n":"","by":null,"c":"!c:x","i":"x"})");
  auto back = read_link_payload(write_text(p));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, p);
}

struct Case {
  const char* input;
  const char* error;
};

class LinkPayloadErrors : public testing::TestWithParam<Case> {};

TEST_P(LinkPayloadErrors, CarryThePosition) {
  auto r = read_link_payload(GetParam().input);
  ASSERT_FALSE(r.has_value()) << GetParam().input;
  EXPECT_EQ(r.error().message(), GetParam().error);
}

// Columns count bytes through the offending token. In {"v":-1} the number ends at byte 7, so the
// brace after it is not counted; the repeated key in {"v":1,"v":1} ends at byte 10. A missing
// field is found only at the closing brace, and the first one in fields() order is named, so {}
// reports `v`.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkPayloadErrors,
    testing::Values(Case{R"({"v":1,"s":"!a:x","l":"L"})", "missing field `k` at line 1 column 26"},
                    Case{"{}", "missing field `v` at line 1 column 2"},
                    Case{R"({"v":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 7"},
                    Case{R"({"v":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 8"},
                    Case{R"({"v":1,"v":1})", "duplicate field `v` at line 1 column 10"},
                    Case{R"({"v":1,"s":"a","l":"b","k":"c","by":5})",
                         "invalid type: integer `5`, expected a string at line 1 column 37"},
                    Case{"{\n  \"v\": 1,\n  \"s\": 2\n}",
                         "invalid type: integer `2`, expected a string at line 3 column 8"},
                    Case{R"([1,"s","l"])",
                         "invalid length 3, expected struct LinkPayload with 8 elements at line 1 column 11"},
                    Case{"", "EOF while parsing a value at line 1 column 0"},
                    Case{R"("v")",
                         "invalid type: string \"v\", expected struct LinkPayload at line 1 column 3"}));

}  // namespace
}  // namespace brelk::records
