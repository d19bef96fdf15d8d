/*
 * Checks the lenient JSON readers on members of the right kind, the wrong kind and no kind at all.
 * The number cases run each text through all three integer readers, and the other tests cover
 * text, booleans, paths and arrays.
 */
#include "base/text/json_read.h"

#include <gtest/gtest.h>

namespace brelk::json_read {
namespace {

using nlohmann::json;

// One JSON text and what each integer reader must make of it; nullopt means refused.
struct NumberCase {
  const char* text;  // the member's JSON text; empty: no member
  std::optional<std::uint64_t> u64;
  std::optional<std::int64_t> i64;
  std::optional<std::uint64_t> nonneg_i64;
};

TEST(JsonRead, NumbersAreIntegersOfTheirRange) {
  constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
  constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();
  constexpr auto kU64Max = std::numeric_limits<std::uint64_t>::max();
  // The rows around the limits show where the readers part: -1 is read only as signed,
  // 9223372036854775807 by all three, and one more only as unsigned 64-bit. A number written with
  // a fraction or an exponent is stored as a float, so even 60.0 and 1e2 are refused.
  const std::vector<NumberCase> cases = {
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"null", std::nullopt, std::nullopt, std::nullopt},
      {"\"5\"", std::nullopt, std::nullopt, std::nullopt},
      {"true", std::nullopt, std::nullopt, std::nullopt},
      {"[5]", std::nullopt, std::nullopt, std::nullopt},
      {"0", 0, 0, 0},
      {"7", 7, 7, 7},
      {"-1", std::nullopt, -1, std::nullopt},
      {"-9223372036854775808", std::nullopt, kI64Min, std::nullopt},
      {"9223372036854775807", static_cast<std::uint64_t>(kI64Max), kI64Max,
       static_cast<std::uint64_t>(kI64Max)},
      {"9223372036854775808", static_cast<std::uint64_t>(kI64Max) + 1, std::nullopt, std::nullopt},
      {"18446744073709551615", kU64Max, std::nullopt, std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt},  // past 64 bits: a float
      {"60.0", std::nullopt, std::nullopt, std::nullopt},
      {"2.5", std::nullopt, std::nullopt, std::nullopt},
      {"1e2", std::nullopt, std::nullopt, std::nullopt},
      {"-0.0", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // An empty text cannot be parsed, so it stands for an object without the member.
    const json object = std::string_view(c.text).empty() ? json::object() : json{{"n", json::parse(c.text)}};
    EXPECT_EQ(u64_at(object, "n"), c.u64) << c.text;
    EXPECT_EQ(i64_at(object, "n"), c.i64) << c.text;
    EXPECT_EQ(nonneg_i64_at(object, "n"), c.nonneg_i64) << c.text;
  }
}

TEST(JsonRead, TextAndBooleansOnlyOfTheirKind) {
  const json object =
      json::parse(R"({"s": "x", "e": "", "t": true, "f": false, "n": null, "i": 1, "o": {}})");
  EXPECT_EQ(string_at(object, "s"), "x");
  EXPECT_EQ(string_at(object, "e"), "");
  // `string_at` tells a missing or foreign member from empty text; `text_at` gives "" for both.
  for (const char* key : {"t", "n", "i", "o", "missing"}) {
    EXPECT_EQ(string_at(object, key), std::nullopt) << key;
    EXPECT_EQ(text_at(object, key), "") << key;
  }
  EXPECT_EQ(bool_at(object, "t"), true);
  EXPECT_EQ(bool_at(object, "f"), false);
  EXPECT_TRUE(is_true(object, "t"));
  // Nothing is converted to a boolean: the number 1 and the text "x" are not true.
  for (const char* key : {"f", "s", "i", "n", "missing"}) {
    EXPECT_FALSE(is_true(object, key)) << key;
  }
  EXPECT_EQ(bool_at(object, "i"), std::nullopt);
}

TEST(JsonRead, PathsStopAtAnythingButAnObject) {
  const json event =
      json::parse(R"({"content": {"m.relates_to": {"event_id": "$e", "list": [1]}}, "s": "x"})");
  EXPECT_EQ(text_at(event, "content", "m.relates_to", "event_id"), "$e");
  // The two members are `event_id` and `list`, so the object itself was reached, not the shared
  // empty one.
  EXPECT_EQ(object_at(event, "content", "m.relates_to").size(), 2u);
  EXPECT_EQ(array_at(event, "content", "m.relates_to", "list"), json::array({1}));
  // The first step into each of these shapes already gives null, and stepping on from null gives
  // null again, so a long path needs no checks between its steps.
  for (const json& shape : {json(), json(5), json("x"), json::array({1}), json::object()}) {
    EXPECT_TRUE(at(shape, "content", "m.relates_to").is_null()) << shape;
    EXPECT_EQ(object_at(shape, "content"), json::object()) << shape;
    EXPECT_EQ(array_at(shape, "content"), json::array()) << shape;
    EXPECT_EQ(string_at(shape, "s"), std::nullopt) << shape;
  }
  // Here the member exists but is text, and the result is the same as for a missing one.
  EXPECT_EQ(object_at(event, "s"), json::object());
  EXPECT_EQ(array_at(event, "s"), json::array());
  EXPECT_TRUE(at(event, "s", "deeper").is_null());
}

TEST(JsonRead, StringsOfAnArrayKeepOnlyText) {
  EXPECT_EQ(strings_of(json::array({"a", 1, nullptr, "b", json::object()})),
            (std::vector<std::string>{"a", "b"}));
  // A lone text is not treated as an array of one, and the values of an object are not collected.
  EXPECT_TRUE(strings_of(json("a")).empty());
  EXPECT_TRUE(strings_of(json::object({{"a", "b"}})).empty());
}

}  // namespace
}  // namespace brelk::json_read
