/*
 * Pins down the stored form of the notification rules: which keys are written, what the reader
 * refuses and with which words. Two tables drive the single-rule tests, one from rule to text and
 * back, the other from bad JSON to its message. The tests of the whole rule set cover room order,
 * leniency towards other keys and error positions.
 */
#include "base/records/notify_rules.h"

#include <gtest/gtest.h>

namespace brelk::records {
namespace {

struct WriteCase {
  Rule rule;
  const char* text;
};

class RuleWrites : public testing::TestWithParam<WriteCase> {};

// The text is compared exactly, so the declared key order counts too; reading it back shows that
// each left-out key returns to its default.
TEST_P(RuleWrites, LeaveOutKeysThatCarryNothing) {
  EXPECT_EQ(write_text(GetParam().rule), GetParam().text);
  auto back = read_text<Rule>(GetParam().text);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(*back, GetParam().rule);
}

// The number 18446744073709551615 is kMutedForever, 2^64 - 1, and must survive the round trip
// without passing through a signed or floating type.
INSTANTIATE_TEST_SUITE_P(
    Table, RuleWrites,
    testing::Values(WriteCase{Rule{}, "{}"}, WriteCase{Rule{std::nullopt, false, 0}, "{}"},
                    WriteCase{Rule{Level::mentions, false, kMutedForever},
                              R"({"level":"mentions","mutedUntil":18446744073709551615})"},
                    WriteCase{Rule{Level::all, true, 1700000000000},
                              R"({"level":"all","suppressEveryone":true,"mutedUntil":1700000000000})"},
                    WriteCase{Rule{std::nullopt, true, 0}, R"({"suppressEveryone":true})"},
                    WriteCase{Rule{Level::nothing, false, 0}, R"({"level":"nothing"})"}));

struct Case {
  const char* json;
  const char* error;
};

class RuleErrors : public testing::TestWithParam<Case> {};
// Reads from a parsed value, so the messages carry no line and column.
TEST_P(RuleErrors, AreTheReaderMessages) {
  auto r = read_value<Rule>(nlohmann::json::parse(GetParam().json));
  ASSERT_FALSE(r.has_value()) << GetParam().json;
  EXPECT_EQ(r.error().message(), GetParam().error);
}
// A whole number out of range is an invalid value, while 1.5 is an invalid type. Null is refused
// for the two defaulted fields, which only may be left out.
INSTANTIATE_TEST_SUITE_P(
    Table, RuleErrors,
    testing::Values(Case{R"({"mutedUntil":-1})", "invalid value: integer `-1`, expected u64"},
                    Case{R"({"mutedUntil":1.5})", "invalid type: floating point `1.5`, expected u64"},
                    Case{R"({"level":"some"})",
                         "unknown variant `some`, expected one of `all`, `mentions`, `nothing`"},
                    Case{R"({"suppressEveryone":null})", "invalid type: null, expected a boolean"},
                    Case{R"({"mutedUntil":null})", "invalid type: null, expected u64"},
                    Case{R"("all")", "invalid type: string \"all\", expected struct Rule"}));

TEST(Rule, NullLevelMeansNoLevel) {
  auto r = read_value<Rule>(nlohmann::json{{"level", nullptr}, {"mutedUntil", 5}});
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->level.has_value());
  EXPECT_EQ(r->muted_until, 5u);
}

// Byte order puts capitals first: B is 0x42, a is 0x61 and b is 0x62, whatever the order of
// insertion.
TEST(Rules, WritesRoomsInByteOrder) {
  Rules rules;
  rules.rooms["!b:x"] = Rule{std::nullopt, true, 0};
  rules.rooms["!a:x"] = Rule{};
  rules.rooms["!B:x"] = Rule{Level::all, false, 0};
  EXPECT_EQ(write_text(rules),
            R"({"rooms":{"!B:x":{"level":"all"},"!a:x":{},"!b:x":{"suppressEveryone":true}}})");
  auto back = read_text<Rules>(write_text(rules));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, rules);
}

// The rooms key is defaulted but not omitted when default, so an empty set is still written with
// it.
TEST(Rules, MissingRoomsIsNoRulesAndOtherKeysAreIgnored) {
  auto r = read_value<Rules>(nlohmann::json{{"version", 2}, {"other", {{"x", 1}}}});
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->rooms.empty());
  EXPECT_EQ(write_text(*r), R"({"rooms":{}})");
}

TEST(Rules, EmptyRuleIsKept) {
  auto r = read_value<Rules>(nlohmann::json::parse(R"({"rooms":{"!a:x":{}}})"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->rooms.size(), 1u);
}

TEST(Rules, TextErrorsInsideARoomCarryThePosition) {
  auto dup = read_text<Rules>(R"({"rooms":{"!a":{"level":"all","level":"all"}}})");
  ASSERT_FALSE(dup.has_value());
  // Column 37 is the closing quote of the second level key, because a duplicate is reported at the
  // end of its key.
  EXPECT_EQ(dup.error().message(), "duplicate field `level` at line 1 column 37");
  auto rooms = read_text<Rules>(R"({"rooms":[]})");
  ASSERT_FALSE(rooms.has_value());
  // A refused list is reported at its start: nine characters come before the bracket, hence column
  // 9.
  EXPECT_EQ(rooms.error().message(), "invalid type: sequence, expected a map at line 1 column 9");
}

}  // namespace
}  // namespace brelk::records
