/*
 * Checks the bounded reader by comparing what it keeps with the value nlohmann's own parser gives
 * for the expected text, and what it refuses by kind and top-level key. Refusal at the default
 * bound goes through `parse_bounded_json`; dropping and repeated keys need the options of
 * `read_bounded_json`.
 */
#include "base/records/bounded_json.h"

#include <gtest/gtest.h>

#include <optional>

namespace brelk::records {
namespace {

// The depth equals `levels`: 2 gives `[[]]`, and 0 gives an empty text.
std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// The innermost 1 is a scalar and takes up no level, so 2 gives `{"k":{"k":1}}`, two containers
// deep.
std::string nested_objects(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) {
    text += R"({"k":)";
  }
  return text + "1" + std::string(levels, '}');
}

TEST(BoundedJson, TakesWhatNestsUpToTheLimitAndRefusesDeeperBeforeBuildingIt) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<JsonRefusal::Kind> refused;
    std::string top_key;
  };
  // The object around `poll` uses one level itself, so an array nested exactly to the limit is one
  // too deep there. Root arrays have no key to report, hence the empty `top_key`.
  for (const auto& c : std::vector<Case>{
           {"a flat object", R"({"roomId":"!r:hs","n":[1,2]})", std::nullopt, ""},
           {"a scalar", "5", std::nullopt, ""},
           {"as deep as allowed", nested(kMaxDepth), std::nullopt, ""},
           {"objects as deep as allowed", nested_objects(kMaxDepth), std::nullopt, ""},
           {"one level too deep", nested(kMaxDepth + 1), JsonRefusal::Kind::too_deep, ""},
           {"far too deep", nested(400'000), JsonRefusal::Kind::too_deep, ""},
           {"deep under a key", R"({"a":1,"poll":)" + nested(kMaxDepth) + "}", JsonRefusal::Kind::too_deep,
            "poll"},
           {"deep in objects", R"({"x":)" + nested_objects(kMaxDepth) + "}", JsonRefusal::Kind::too_deep,
            "x"},
           {"unclosed", R"({"a":)", JsonRefusal::Kind::syntax, ""},
           {"trailing text", "{} x", JsonRefusal::Kind::syntax, ""},
           {"empty", "", JsonRefusal::Kind::syntax, ""},
       }) {
    auto parsed = parse_bounded_json(c.text);
    if (!c.refused) {
      // Stops the test here on failure, since the next line dereferences the result.
      ASSERT_TRUE(parsed) << c.what;
      EXPECT_EQ(*parsed, nlohmann::json::parse(c.text)) << c.what;
      continue;
    }
    ASSERT_FALSE(parsed) << c.what;
    EXPECT_EQ(parsed.error().kind, *c.refused) << c.what;
    EXPECT_EQ(parsed.error().top_key, c.top_key) << c.what;
  }
}

TEST(BoundedJson, TheLimitIsTheCallers) {
  EXPECT_TRUE(parse_bounded_json("[[1]]", 2));
  EXPECT_FALSE(parse_bounded_json("[[[1]]]", 2));
  // A bound of 0 refuses even an empty root container; only scalars would pass.
  EXPECT_FALSE(parse_bounded_json("[]", 0));
}

TEST(BoundedJson, RepeatedKeysAreRefusedOnlyWhenAsked) {
  const std::string text = R"({"a":{"k":1,"k":2}})";
  // The second `k` overwrites the first, leaving `{"a":{"k":2}}`.
  EXPECT_EQ(parse_bounded_json(text), nlohmann::json::parse(text));
  auto refused = read_bounded_json(text, {.refuse_repeated_keys = true});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, JsonRefusal::Kind::repeated_key);
  // Keys are compared within one object, so the same key in two siblings is no repeat.
  EXPECT_TRUE(read_bounded_json(R"({"a":{"k":1},"b":{"k":2}})", {.refuse_repeated_keys = true}));
}

TEST(BoundedJson, DroppingLeavesOutWhatHoldsADeepValueAndReadsOn) {
  struct Case {
    const char* what;
    std::string text;
    std::string kept;
    std::size_t dropped;
  };
  // With a bound of 4, the first case has the root, `e`, the element and `a` open when a fifth
  // container starts. The element inside `e` goes as a whole, and reading resumes at 2.
  for (const auto& c : std::vector<Case>{
           {"an element of the outermost array", R"({"e":[1,{"a":[[[[]]]]},2],"n":3})",
            R"({"e":[1,2],"n":3})", 1},
           {"an element of a root array", "[1,[[[]]],[[[[]]]],2]", "[1,[[[]]],2]", 1},
           {"the deep container itself", R"({"x":{"y":{"z":[1,[2],3]}}})", R"({"x":{"y":{"z":[1,3]}}})", 1},
           {"one per element", R"([{"a":[[[]]]},{"b":1},{"c":[[[]]]}])", R"([{"b":1}])", 2},
           {"outside arrays the object around it", R"({"a":{"b":{"c":{"d":{}}},"e":1},"f":2})",
            R"({"a":{"b":{},"e":1},"f":2})", 1},
           {"nesting up to the bound", "[[[[]]]]", "[[[[]]]]", 0},
       }) {
    auto read = read_bounded_json(c.text, {.max_depth = 4, .deep = DeepValue::drop});
    ASSERT_TRUE(read) << c.what;
    EXPECT_EQ(read->value, nlohmann::json::parse(c.kept)) << c.what;
    EXPECT_EQ(read->dropped, c.dropped) << c.what;
  }
  // Nothing holds the root: a root too deep is refused.
  auto whole = read_bounded_json(R"({"a":{}})", {.max_depth = 1, .deep = DeepValue::drop});
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error().kind, JsonRefusal::Kind::too_deep);
}

}  // namespace
}  // namespace brelk::records
