#include "base/records/bounded_json.h"

#include <gtest/gtest.h>

#include <optional>

namespace brelk::records {
namespace {

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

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
  EXPECT_FALSE(parse_bounded_json("[]", 0));
}

}  // namespace
}  // namespace brelk::records
