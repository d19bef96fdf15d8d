/*
 * Checks how records are read from JSON text or from a parsed JSON value, and how they are written
 * back, by comparing exact messages and exact output. Two small records, Sample and Numbers,
 * describe their members through fields(), which the readers and writers under test work from.
 * Refused input is covered by two tables of input and expected message: one for text, where a
 * message ends in a line and column, and one for parsed values, where it has no position. String
 * output is held against the JSON library's own dump, number output against literal text. The
 * tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/records/json_text.h"
#include "base/records/record.h"

namespace brelk::records {

enum class Color { red, green, blue };
// Names stand in enumerator order. A new Color needs its name at the same index and a larger
// array, and the "expected one of" messages in both error tables change with it, because they list
// the names in this order.
template <>
struct EnumNames<Color> {
  static constexpr std::array<std::string_view, 3> names{"red", "green", "blue"};
};

namespace {

struct Sample {
  std::string name{};
  // The non-zero default makes an absent key visible: after reading ["a"] count is 7, which a
  // zeroed field could not show.
  std::uint32_t count = 7;
  std::optional<std::string> note{};
  bool flag = false;
  Color color = Color::red;
  bool operator==(const Sample&) const = default;

  static constexpr std::string_view record_name = "Sample";
  // The order here is part of the format: write_text emits keys in this order, and the array form
  // assigns elements by it, so ["a",3] sets name and then count. Only name is required. Adding a
  // field also changes the "with 5 elements" messages and the length 6 row.
  static constexpr auto fields() {
    return std::tuple{required("name", &Sample::name), defaulted("count", &Sample::count),
                      optional("note", &Sample::note), defaulted("flag", &Sample::flag),
                      defaulted("color", &Sample::color)};
  }
};

// Covers the number kinds and a list. It has no operator==, so the tests compare single members or
// the written text.
struct Numbers {
  std::uint64_t big = 0;
  std::int64_t level = 0;
  float gain = 0;
  double fps = 0;
  std::vector<std::uint32_t> history{};

  static constexpr std::string_view record_name = "Numbers";
  // Every field has a default, so a test can give only the key it is about and still get a record.
  static constexpr auto fields() {
    return std::tuple{defaulted("big", &Numbers::big), defaulted("level", &Numbers::level),
                      defaulted("gain", &Numbers::gain), defaulted("fps", &Numbers::fps),
                      defaulted("history", &Numbers::history)};
  }
};

// One row of an error table, used by both the text and the value suite. The pointers refer to
// string literals, which outlive the tests.
struct Case {
  const char* input;
  const char* error;
};

class TextReadErrors : public testing::TestWithParam<Case> {};

// The column is mostly that of the last character consumed. In {"name":"a","count":"x"} the string
// fills columns 21 to 23, so the error is at 23. A wrongly placed [ or { is reported before it is
// consumed, so "count":[1] gives column 20, the colon. Trailing characters are the exception: the
// column is that of the first unwanted character, 14 for the x after {"name":"a"} and a space.
TEST_P(TextReadErrors, GiveTheExactMessageAndPosition) {
  auto r = read_text<Sample>(GetParam().input);
  ASSERT_FALSE(r.has_value()) << GetParam().input;
  EXPECT_EQ(r.error().message(), GetParam().error);
}

// A duplicate key is reported once the reader has reached its colon, so a space before the colon
// moves the column from 18 to 19. A missing field is known only at the closing brace. 4294967296
// is one above the u32 range and is still an integer, hence "invalid value", whereas
// 18446744073709551616 no longer fits 64 bits, is taken as floating point and so gives "invalid
// type". 1.0 is refused for the same reason: a fraction part makes it floating point, even when it
// is zero.
INSTANTIATE_TEST_SUITE_P(
    Table, TextReadErrors,
    testing::Values(
        Case{"{}", "missing field `name` at line 1 column 2"},
        Case{"{\n  \"count\": 1\n}", "missing field `name` at line 3 column 1"},
        Case{R"({"name":"a","name":"a"})", "duplicate field `name` at line 1 column 18"},
        Case{R"({"name":"a","name" :"a"})", "duplicate field `name` at line 1 column 19"},
        Case{R"({"name":"a","count":"x"})", "invalid type: string \"x\", expected u32 at line 1 column 23"},
        Case{R"({"name":"a","count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 22"},
        Case{R"({"name":"a","count":4294967296})",
             "invalid value: integer `4294967296`, expected u32 at line 1 column 30"},
        Case{R"({"name":"a","count":1.5})",
             "invalid type: floating point `1.5`, expected u32 at line 1 column 23"},
        Case{R"({"name":"a","count":1.0})",
             "invalid type: floating point `1.0`, expected u32 at line 1 column 23"},
        Case{R"({"name":"a","count":[1]})", "invalid type: sequence, expected u32 at line 1 column 20"},
        Case{R"({"name":"a","count": {}})", "invalid type: map, expected u32 at line 1 column 21"},
        Case{"{\"name\":\n\"a\",\n\"count\":null}", "invalid type: null, expected u32 at line 3 column 12"},
        Case{R"({"name":true})", "invalid type: boolean `true`, expected a string at line 1 column 12"},
        Case{R"({"name":"a","flag":"yes"})",
             "invalid type: string \"yes\", expected a boolean at line 1 column 24"},
        Case{R"({"name":"a","note":5})", "invalid type: integer `5`, expected a string at line 1 column 20"},
        Case{R"({"name":"a\"b\n","count":"q\"\n"})",
             "invalid type: string \"q\\\"\\n\", expected u32 at line 1 column 32"},
        Case{"[]", "invalid length 0, expected struct Sample with 5 elements at line 1 column 2"},
        Case{R"(["a",1,null,false,"red",6])",
             "invalid length 6, expected fewer elements in array at line 1 column 26"},
        Case{R"(["a","b"])", "invalid type: string \"b\", expected u32 at line 1 column 8"},
        Case{R"("x")", "invalid type: string \"x\", expected struct Sample at line 1 column 3"},
        Case{"null", "invalid type: null, expected struct Sample at line 1 column 4"},
        Case{"12", "invalid type: integer `12`, expected struct Sample at line 1 column 2"},
        Case{R"({"name":"a"} x)", "trailing characters at line 1 column 14"},
        Case{R"({"name":"a"}{})", "trailing characters at line 1 column 13"},
        Case{R"({"name":"a","color":"pink"})",
             "unknown variant `pink`, expected one of `red`, `green`, `blue` at line 1 column 26"},
        Case{R"({"name":"a","color":"Red"})",
             "unknown variant `Red`, expected one of `red`, `green`, `blue` at line 1 column 25"},
        Case{R"({"name":"a","color":{"green":1}})",
             "invalid type: integer `1`, expected unit at line 1 column 30"},
        Case{R"({"name":"a","color":{"green":null,"red":null}})",
             "invalid value: map, expected map with a single key at line 1 column 45"},
        Case{R"({"name":"a","color":{}})",
             "invalid value: map, expected map with a single key at line 1 column 22"},
        Case{R"({"name":"a","color":3})",
             "invalid type: integer `3`, expected string or map at line 1 column 21"},
        Case{R"({"name":"a","count":18446744073709551616})",
             "invalid type: floating point `18446744073709552000.0`, expected u32 at line 1 column 40"}));

// The skipped value is nested and holds a null and an empty list. Reading count as 3 and not its
// default 7 proves that the reader found its place again after both unknown keys.
TEST(TextRead, SkipsUnknownKeysWhateverTheirValue) {
  auto r = read_text<Sample>(R"({"zzz":{"a":[1,{"b":null}]},"name":"a","extra":[],"count":3})");
  // The streamed message is evaluated only when the assertion fails, so error() is not called on a
  // successful result.
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(*r, (Sample{.name = "a", .count = 3}));
}

// A null note ends up the same as an absent one, while count and flag, which are not given, keep 7
// and false.
TEST(TextRead, ReadsKeysInAnyOrderAndTakesDefaults) {
  auto r = read_text<Sample>(R"({"color":"blue","note":null,"name":"x"})");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(*r, (Sample{.name = "x", .color = Color::blue}));
}

// An enum has two spellings: the plain name, or a map whose single key is the name and whose value
// is null. Trailing elements may be left out when their fields are not required, but [] fails
// because name is.
TEST(TextRead, ReadsTheArrayFormByFieldOrder) {
  auto full = read_text<Sample>(R"(["a",3,"n",true,{"green":null}])");
  ASSERT_TRUE(full.has_value()) << full.error().message();
  EXPECT_EQ(*full, (Sample{"a", 3, "n", true, Color::green}));
  auto shortened = read_text<Sample>(R"(["a"])");
  ASSERT_TRUE(shortened.has_value());
  EXPECT_EQ(*shortened, (Sample{.name = "a"}));
}

// The second count is refused although both values agree, so the check looks at the key alone.
// Column 29 is the closing quote of the second key.
TEST(TextRead, RefusesEqualDuplicatesToo) {
  auto r = read_text<Sample>(R"({"name":"a","count":1,"count":1})");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "duplicate field `count` at line 1 column 29");
}

// 128 open brackets are accepted and the 129th is refused. The limit is reported ahead of the type
// mismatch, although a sequence stands where name expects a string.
TEST(TextRead, RefusesDeepNesting) {
  std::string deep(200, '[');
  auto r = read_text<Sample>(deep);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "recursion limit exceeded at line 1 column 129");
}

TEST(TextRead, ReportsSyntaxErrorsWithAPosition) {
  auto r = read_text<Sample>(R"({"name":"a",)");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message().find(" at line 1 column "), std::string::npos) << r.error().message();
}

// Its rows go through nlohmann::json::parse first, which throws on bad syntax and leaves one entry
// per key. Syntax errors and duplicate keys therefore belong in the text table, not here.
class ValueReadErrors : public testing::TestWithParam<Case> {};

TEST_P(ValueReadErrors, GiveTheMessageWithoutPosition) {
  auto r = read_value<Sample>(nlohmann::json::parse(GetParam().input));
  ASSERT_FALSE(r.has_value()) << GetParam().input;
  EXPECT_EQ(r.error().message(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValueReadErrors,
    testing::Values(Case{"{}", "missing field `name`"},
                    Case{R"({"name":"a","count":-5})", "invalid value: integer `-5`, expected u32"},
                    Case{R"({"name":"a","count":"5"})", "invalid type: string \"5\", expected u32"},
                    Case{R"({"name":"a","color":"pink"})",
                         "unknown variant `pink`, expected one of `red`, `green`, `blue`"},
                    Case{R"({"name":"a","color":{"blue":null,"red":null}})",
                         "invalid value: map, expected map with a single key"},
                    Case{R"({"name":"a","color":false})",
                         "invalid type: boolean `false`, expected string or map"},
                    Case{R"({"name":"a","color":[]})", "invalid type: sequence, expected string or map"},
                    Case{"[]", "invalid length 0, expected struct Sample with 5 elements"},
                    Case{"true", "invalid type: boolean `true`, expected struct Sample"}));

// The braced list becomes an object because each element is a pair that starts with a string.
TEST(ValueRead, NullOnAnOptionalKeyIsLikeAbsence) {
  auto r = read_value<Sample>(nlohmann::json{{"name", "a"}, {"note", nullptr}});
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->note.has_value());
}

// Both limits lie far beyond 2^53, where a double stops holding every integer, so a detour through
// double anywhere in reading or writing would change the digits. The two expected texts differ in
// key order: to_value gives a library object, which sorts its keys.
TEST(Numbers, BigIntegersSurvive) {
  auto r = read_text<Numbers>(R"({"big":18446744073709551615,"level":-9223372036854775808})");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->big, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(r->level, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(write_text(*r),
            R"({"big":18446744073709551615,"level":-9223372036854775808,"gain":0.0,"fps":0.0,"history":[]})");
  EXPECT_EQ(dump(to_value(*r)),
            R"({"big":18446744073709551615,"fps":0.0,"gain":0.0,"history":[],"level":-9223372036854775808})");
}

// The input is one above the largest i64 but still fits u64, so it remains an integer and fails on
// range, not on type.
TEST(Numbers, SignedRangeIsChecked) {
  auto r = read_text<Numbers>(R"({"level":9223372036854775808})");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 28");
}

// The reverse is not allowed: an integer field refuses 1.0. Both numbers are exact in binary, so
// they can be compared with ==.
TEST(Numbers, FloatKeysTakeIntegers) {
  auto r = read_text<Numbers>(R"({"gain":-45,"fps":7})");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->gain, -45.0f);
  EXPECT_EQ(r->fps, 7.0);
  auto bad = read_text<Numbers>(R"({"gain":"-45"})");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "invalid type: string \"-45\", expected f32 at line 1 column 13");
}

// Column 18 is the end of -3, so the error points at the failing element and not at the list. For
// {} it is column 11, the colon, since the brace is not consumed.
TEST(Numbers, SequencesAreCheckedElementByElement) {
  auto r = read_text<Numbers>(R"({"history":[1,2,-3]})");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "invalid value: integer `-3`, expected u32 at line 1 column 18");
  auto obj = read_text<Numbers>(R"({"history":{}})");
  ASSERT_FALSE(obj.has_value());
  EXPECT_EQ(obj.error().message(), "invalid type: map, expected a sequence at line 1 column 11");
}

// An absent optional is written as null, not left out. The text and pretty forms follow fields(),
// while the value form sorts by key, which puts color first and note last.
TEST(Write, DirectTextKeepsDeclaredOrderValuesUseByteOrder) {
  Sample s{.name = "a\"\n\x01", .note = std::nullopt};
  EXPECT_EQ(write_text(s), R"({"name":"a\"\n\u0001","count":7,"note":null,"flag":false,"color":"red"})");
  EXPECT_EQ(dump(to_value(s)), R"({"color":"red","count":7,"flag":false,"name":"a\"\n\u0001","note":null})");
  EXPECT_EQ(write_pretty(s),
            "{\n  \"name\": \"a\\\"\\n\\u0001\",\n  \"count\": 7,\n  \"note\": null,\n  \"flag\": false,\n"
            "  \"color\": \"red\"\n}");
}

// Escapes wherever they stand in a string, and every control character, as the JSON library writes them.
TEST(Write, StringsAreEscapedAsTheJsonLibraryEscapesThem) {
  std::vector<std::string> texts = {"",         "plain",       "\"at the start",   "at the end\\", "mid\ndle",
                                    "\"\"\\\\", "Привет, мир", "emoji 😀 and \x7f", "a\tb\rc\bd\fe"};
  // Collects 1 to 31 into one string. Zero is left out and comes in the next text, which needs an
  // explicit length because a C string would end there.
  std::string controls;
  for (char c = 1; c < 0x20; ++c) {
    controls.push_back(c);
  }
  texts.push_back(controls);
  // Length 11 takes the ten characters and the literal's own terminator, so a zero byte stands
  // both in the middle and at the end.
  texts.push_back(std::string("nul\0inside", 11));
  for (const std::string& text : texts) {
    std::string out;
    append_json_string(out, text);
    // Plain dump() throws on invalid UTF-8, so texts added to this list must be well formed.
    // Broken ones belong in the tests that pass the replace handler.
    EXPECT_EQ(out, nlohmann::json(text).dump()) << text;
  }
}

// Runs of plain text are passed over several bytes at a time: whatever stands at any place of a long text
// is still seen.
TEST(Write, EveryCharacterIsEscapedWhereverItStandsInALongText) {
  // The zero byte is built with a count, because a "\0" literal would turn into an empty string
  // and test nothing.
  std::vector<std::string> specials = {"\"",   "\\", "\n", std::string(1, '\0'), "\x1f",
                                       "\x7f", "é",  "😀",  "\xC0\xAF",           "\xFF"};
  for (const std::string& special : specials) {
    // The upper bound is inclusive: at 0 the special stands first, at 24 it stands last with no z
    // after it. The plain text always adds up to 24 bytes, so the special meets every offset
    // within a block of up to 16 bytes, and also the tail.
    for (std::size_t at = 0; at <= 24; ++at) {
      const std::string text = std::string(at, 'a') + special + std::string(24 - at, 'z');
      std::string out;
      append_json_string(out, text);
      // The arguments are compact output, an unused indent character, no escaping of non-ASCII
      // text, and replacement of broken UTF-8 instead of an exception.
      EXPECT_EQ(out, nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
          << at;
    }
  }
}

// Each broken sequence becomes one U+FFFD, as the JSON library writes it when asked to replace: the page
// is given valid text whatever a stored name holds.
TEST(Write, BrokenUtf8BecomesReplacementCharacters) {
  // Covers sequences that are cut off, overlong, surrogate or above the Unicode range. In
  // \xD0x\xD0\xD0\x9F the first two \xD0 are broken, x survives, and the last two bytes form a
  // valid character. The final text is wholly valid and must pass unchanged: its \xF4\x8F\xBF\xBF
  // and \xED\x9F\xBF lie right below the refused \xF4\x90\x80\x80 and \xED\xA0\x80.
  const std::vector<std::string> texts = {"\x80 a lone continuation",
                                          "cut short \xD0",
                                          "cut \xE2\x82 in two",
                                          "\xF0\x9F\x98 then more",
                                          "overlong \xC0\xAF",
                                          "\xE0\x80\x80",
                                          "surrogate \xED\xA0\x80",
                                          "above \xF4\x90\x80\x80",
                                          "\xF5\xFF\xFE",
                                          "\xD0x\xD0\xD0\x9F",
                                          "ok \xE2\x82\xAC \xF4\x8F\xBF\xBF \xED\x9F\xBF"};
  for (const std::string& text : texts) {
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(out, nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
        << text;
    // A second check that does not rest on equality with the library's writer: the quoted result
    // must parse as a whole JSON document.
    EXPECT_TRUE(nlohmann::json::accept(out)) << text;
  }
}

// Every member differs from its default, so a field lost on the way out or in would break the
// equality.
TEST(Write, RoundTripsThroughTheReader) {
  Sample s{"Привет", 42, "n", true, Color::blue};
  auto r = read_text<Sample>(write_text(s));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, s);
}

struct FloatCase {
  double value;
  const char* text;
};

class F64Text : public testing::TestWithParam<FloatCase> {};
// The text is compared, not the number, since -0.0 == 0.0 would hide a lost sign.
TEST_P(F64Text, IsTheShortestForm) {
  std::string out;
  append_f64(out, GetParam().value);
  EXPECT_EQ(out, GetParam().text);
}
// Whole numbers keep a ".0", which makes the reader see them as floating point. The rows pin where
// the exponent form begins: 1e15 is still written out and 1e16 is not, and on the small side
// 0.00001 is written out while 0.000001 becomes 1e-6.
INSTANTIATE_TEST_SUITE_P(Table, F64Text,
                         testing::Values(FloatCase{0.0, "0.0"}, FloatCase{-0.0, "-0.0"},
                                         FloatCase{1.0, "1.0"}, FloatCase{2.5, "2.5"}, FloatCase{0.1, "0.1"},
                                         FloatCase{double(0.1f), "0.10000000149011612"},
                                         FloatCase{1e15, "1000000000000000.0"}, FloatCase{1e16, "1e16"},
                                         FloatCase{1.5e17, "1.5e17"}, FloatCase{0.0001, "0.0001"},
                                         FloatCase{0.00001, "0.00001"}, FloatCase{0.000001, "1e-6"},
                                         FloatCase{1.5e-7, "1.5e-7"}, FloatCase{-50.0, "-50.0"},
                                         FloatCase{123.456, "123.456"},
                                         FloatCase{1.7976931348623157e308, "1.7976931348623157e308"}));

struct F32Case {
  float value;
  const char* text;
};
class F32Text : public testing::TestWithParam<F32Case> {};
TEST_P(F32Text, IsTheShortestFormOfTheSingleValue) {
  std::string out;
  append_f32(out, GetParam().value);
  EXPECT_EQ(out, GetParam().text);
}
// The switch to an exponent comes earlier than for doubles: 1e12 is written out and 1e13 is not.
INSTANTIATE_TEST_SUITE_P(Table, F32Text,
                         testing::Values(F32Case{0.1f, "0.1"}, F32Case{-50.0f, "-50.0"}, F32Case{2.5f, "2.5"},
                                         F32Case{123456.7f, "123456.7"}, F32Case{1e12f, "1000000000000.0"},
                                         F32Case{1e13f, "1e13"}, F32Case{16777216.0f, "16777216.0"},
                                         F32Case{3.4028235e38f, "3.4028235e38"}, F32Case{1e-6f, "1e-6"}));

// JSON has no spelling for NaN or infinity, so both writers put null in their place.
TEST(Write, NonFiniteFloatsAreNull) {
  Numbers n;
  n.gain = std::numeric_limits<float>::quiet_NaN();
  n.fps = std::numeric_limits<double>::infinity();
  EXPECT_EQ(write_text(n), R"({"big":0,"level":0,"gain":null,"fps":null,"history":[]})");
  EXPECT_EQ(dump(to_value(n)), R"({"big":0,"fps":null,"gain":null,"history":[],"level":0})");
}

// A library value stores floating point as double, so 0.1f shows the digits of its widened value
// there. Direct text works from the float itself and stays at 0.1.
TEST(Write, SingleFloatsAreWidenedOnlyInValues) {
  Numbers n;
  n.gain = 0.1f;
  n.fps = 0.1;
  EXPECT_EQ(write_text(n), R"({"big":0,"level":0,"gain":0.1,"fps":0.1,"history":[]})");
  EXPECT_EQ(dump(to_value(n)), R"({"big":0,"fps":0.1,"gain":0.10000000149011612,"history":[],"level":0})");
}

// Messages use no exponent in these cases, unlike append_f64, which turns to one at 1e16. This is
// why the text table expects 18446744073709552000.0 in full.
TEST(Messages, FloatsAreShownWithAllTheirDigits) {
  EXPECT_EQ(float_for_message(80.5), "80.5");
  EXPECT_EQ(float_for_message(1e21), "1000000000000000000000.0");
  EXPECT_EQ(float_for_message(1e-7), "0.0000001");
  EXPECT_EQ(float_for_message(-0.0), "-0.0");
}

}  // namespace
}  // namespace brelk::records

namespace brelk::records {
namespace {

// Narrowing rounds to nearest. 3.4028235677973362e38 is just under the midpoint between the
// largest float and 2^128, so it falls back to the largest float; 3.402823677973366e38 is already
// above 2^128 and becomes infinite.
TEST(Numbers, SingleFloatsBeyondTheirRangeBecomeInfinite) {
  EXPECT_EQ(Codec<float>::narrow(3.4028235e38), std::numeric_limits<float>::max());
  EXPECT_EQ(Codec<float>::narrow(3.4028235677973362e38), std::numeric_limits<float>::max());
  EXPECT_EQ(Codec<float>::narrow(3.402823677973366e38), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Codec<float>::narrow(-1e300), -std::numeric_limits<float>::infinity());
  // A number too large for the field is accepted on reading, unlike an integer out of range. It
  // does not survive a round trip, because the infinity is written as null.
  auto r = read_text<Numbers>(R"({"gain":1e39})");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(std::isinf(r->gain));
  EXPECT_EQ(write_text(*r), R"({"big":0,"level":0,"gain":null,"fps":0.0,"history":[]})");
}

}  // namespace
}  // namespace brelk::records
