#include "platform/matrix/strict_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "base/records/bounded_json.h"

namespace brelk::matrix {
namespace {

using nlohmann::json;

constexpr std::size_t kNesting = 8;

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

std::string long_array(std::size_t items) {
  std::string text = "{\"events\":[";
  for (std::size_t i = 0; i < items; ++i)
    text += (i == 0 ? "" : ",") + std::string(R"({"event_id":"$e","origin_server_ts":1700000000000})");
  return text + "]}";
}

// The kind of every value in document order: equal trees can still differ in how a number is held.
std::string kinds(const json& value) {
  std::string out(1, static_cast<char>('a' + static_cast<int>(value.type())));
  if (value.is_structured()) {
    for (const auto& item : value)
      out += kinds(item);
  }
  return out;
}

struct StrictCase {
  std::string name;
  std::string body;
  bool read;  // taken by the strict reader; otherwise left to the lenient one
};

class StrictAnswerTest : public ::testing::TestWithParam<StrictCase> {};

TEST_P(StrictAnswerTest, ReadsWhatTheLenientReaderReadsTheSameOrLeavesItToIt) {
  const auto strict = read_strict_answer(GetParam().body, kNesting);
  ASSERT_EQ(strict.has_value(), GetParam().read);
  if (!strict)
    return;
  const auto lenient =
      records::read_bounded_json(GetParam().body, {.max_depth = kNesting, .deep = records::DeepValue::drop});
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->dropped, 0u);
  EXPECT_EQ(strict->dump(), lenient->value.dump());
  EXPECT_EQ(kinds(*strict), kinds(lenient->value));
}

// A text taken is read the same, and freed when read; one left to the lenient reader stays whole for it.
TEST_P(StrictAnswerTest, ATakenTextIsFreedOnceReadAndKeptOtherwise) {
  std::string body = GetParam().body;
  const auto taken = take_strict_answer(body, kNesting);
  ASSERT_EQ(taken.has_value(), GetParam().read);
  if (!taken) {
    EXPECT_EQ(body, GetParam().body);
    return;
  }
  EXPECT_EQ(body.capacity(), std::string().capacity());
  EXPECT_EQ(taken->dump(), read_strict_answer(GetParam().body, kNesting)->dump());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StrictAnswerTest,
    ::testing::Values(
        StrictCase{"AnAnswer",
                   R"({"next_batch":"s1","rooms":{"join":{"!r":{"timeline":{"events":[
                     {"type":"m.room.message","content":{"body":"h\u00e9 \ud83d\ude00","n":null,"ok":true}}],
                     "limited":false}}}}})",
                   true},
        StrictCase{"NumbersKeepTheirKinds",
                   R"([0,5,-5,1.5,-0.0,-2.5e3,1e2,18446744073709551615,-9223372036854775808])", true},
        StrictCase{"ARepeatedKeyKeepsItsLastValue", R"({"a":{"x":[1,2]},"b":1,"a":"last"})", true},
        StrictCase{"ATopLevelScalar", R"("text")", true}, StrictCase{"AHugeArray", long_array(100'000), true},
        StrictCase{"NestingUpToTheBound", "{\"a\":" + nested(kNesting - 1) + "}", true},
        StrictCase{"OneLevelTooDeep", "{\"a\":" + nested(kNesting) + "}", false},
        StrictCase{"FarTooDeep", "{\"events\":[1," + nested(100'000) + "]}", false},
        StrictCase{"ADeepObject", R"({"a":{"b":{"c":{"d":{"e":{"f":{"g":{"h":{}}}}}}}}})", false},
        StrictCase{"AnIntegerBeyond64Bits", R"({"n":18446744073709551616})", false},
        StrictCase{"InvalidUtf8", "{\"body\":\"a\xff\"}", false},
        StrictCase{"ALoneSurrogate", R"({"body":"x\ud800y"})", false},
        StrictCase{"ARawControlCharacter", "{\"body\":\"a\x01\"}", false},
        StrictCase{"NotJson", "{\"a\":1}}", false}, StrictCase{"Empty", "", false}),
    [](const auto& param_info) { return param_info.param.name; });

// The parser lets an empty container through one level deeper than the tree takes; such a text is given
// back, written anew, for the lenient reader to decide.
TEST(StrictAnswer, ATakenTextRefusedForAnEmptyContainerTooDeepIsGivenBack) {
  const std::string text = "{ \"a\" : " + nested(kNesting) + " , \"b\" : 1 }";
  std::string body = text;
  EXPECT_FALSE(take_strict_answer(body, kNesting));
  EXPECT_EQ(json::parse(body), json::parse(text));
}

// A string's spare capacity is read where the text lies; what a longer text left there is no part of it.
TEST(StrictAnswer, ReadsAStringInPlaceToItsEndOnly) {
  const std::string text = R"({"a":[1,2],"b":"c"})";
  std::string received = text + std::string(200, ']');
  received.resize(text.size());
  ASSERT_GE(received.capacity(), text.size() + 64);
  const auto read = read_strict_answer(received, kNesting);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, json::parse(text));
  // A text cut short is refused, though its end is still in the buffer.
  std::string cut = text + std::string(200, ' ');
  cut.resize(text.size() - 1);
  EXPECT_FALSE(read_strict_answer(cut, kNesting));
}

}  // namespace
}  // namespace brelk::matrix
