/*
 * Feeds whole answers to parse_answer and compares the resulting trees, which settles what is
 * mended, what is skipped and what fails the text. An AnswerCase pairs a body with the tree
 * expected from it and is read with a nesting bound of 8. The last test keeps the default bound
 * and takes text that no leniency turns into JSON.
 */
#include "platform/matrix/answer_json.h"

#include <gtest/gtest.h>

#include <string>

namespace brelk::matrix {
namespace {

// Arrays inside one another, the innermost empty: nested(3) is "[[[]]]".
std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

struct AnswerCase {
  // Becomes part of the test's name, so it must be unique and hold only letters and digits.
  std::string name;
  std::string body;
  json expected;
};

class ParseAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ParseAnswerTest, OneBadValueCostsItsElementOnly) {
  // The body is a const string, which cannot bind to the std::string&& overload, so this tests the
  // one that takes an AnswerText.
  auto parsed = parse_answer(GetParam().body, 8);
  ASSERT_TRUE(parsed) << parsed.error().chain_text();
  EXPECT_EQ(*parsed, GetParam().expected);
}

// What is left of the deep-event case once "$b" is dropped; "$c" and next_batch show that reading
// went on after it.
const json kTwoEvents = json::parse(R"({"rooms":{"join":{"!r":{"timeline":{"events":[
  {"event_id":"$a","content":{"body":"first"}},{"event_id":"$c","content":{"body":"last"}}]}}}},
  "next_batch":"s2"})");

// With the bound of 8 the root counts as the first level: nested(7) under "a" reaches the eighth
// and is kept. The object under "h" would be the ninth, so the "g" object around it goes and "f"
// is left empty, while "i" beside "b" stays. In an array only the element goes: [1, nested(20), 2]
// becomes [1, 2].
INSTANTIATE_TEST_SUITE_P(
    Answers, ParseAnswerTest,
    ::testing::Values(
        AnswerCase{"PlainAnswersAreReadAsTheyAre", R"({"a":[1,{"b":[2,3]}],"c":"d"})",
                   json::parse(R"({"a":[1,{"b":[2,3]}],"c":"d"})")},
        AnswerCase{"InvalidBytesBecomeReplacementCharacters",
                   "{\"events\":[{\"body\":\"a\xff"
                   "b\"},{\"body\":\"\xc3\"},{\"body\":\"\xed\xa0\x80\"}]}",
                   json{{"events",
                         {{{"body",
                            "a\xEF\xBF\xBD"
                            "b"}},
                          {{"body", "\xEF\xBF\xBD"}},
                          {{"body", "\xEF\xBF\xBD"}}}}}},
        AnswerCase{"ControlCharactersInStringsAreEscaped", "{\"events\":[{\"body\":\"a\x01\tb\"}],\"n\":1}",
                   json{{"events", {{{"body", "a\x01\tb"}}}}, {"n", 1}}},
        AnswerCase{"LoneSurrogatesBecomeReplacementCharactersAndPairsStay",
                   R"({"events":[{"body":"x\ud800y"},{"body":"\udc00"},{"body":"\ud83d\ude00 \\ud800"}]})",
                   json{{"events",
                         {{{"body", "x\xEF\xBF\xBDy"}},
                          {{"body", "\xEF\xBF\xBD"}},
                          {{"body", "\xF0\x9F\x98\x80 \\ud800"}}}}}},
        AnswerCase{"ADeepEventIsSkippedAndTheRestKept",
                   R"({"rooms":{"join":{"!r":{"timeline":{"events":[
                     {"event_id":"$a","content":{"body":"first"}},
                     {"event_id":"$b","content":{"body":)" +
                       nested(100'000) + R"(}},
                     {"event_id":"$c","content":{"body":"last"}}]}}}},"next_batch":"s2"})",
                   kTwoEvents},
        AnswerCase{"ADeepArrayElementIsSkipped", "{\"events\":[1," + nested(20) + ",2]}",
                   json{{"events", {1, 2}}}},
        AnswerCase{"OutsideArraysTheObjectAroundTheDeepValueGoes",
                   R"({"a":{"b":{"c":{"d":{"e":{"f":{"g":{"h":{}}}}}}},"i":{"j":1}},"next_batch":"s"})",
                   json::parse(R"({"a":{"b":{"c":{"d":{"e":{"f":{}}}}},"i":{"j":1}},"next_batch":"s"})")},
        AnswerCase{"NestingUpToTheBoundIsKept", "{\"a\":" + nested(7) + "}",
                   json{{"a", json::parse(nested(7))}}}),
    [](const auto& tested) { return tested.param.name; });

TEST(ParseAnswer, TextThatIsNotJsonFails) {
  // The last two also hold a fault that can be mended, a lone surrogate and a raw control
  // character, yet still fail because their string has no end.
  for (std::string_view body : {"{", "not json", "{\"a\":1}}", "{\"a\":\"\\ud800", "{\"a\":\"\x01"}) {
    auto parsed = parse_answer(body);
    ASSERT_FALSE(parsed) << body;
    EXPECT_EQ(parsed.error().message(), "the homeserver's answer is not JSON");
  }
}

}  // namespace
}  // namespace brelk::matrix
