/*
 * Checks that template JSON turns into channels, roles and categories with the expected values, or
 * fails with the exact reader message. Single records go through `read_value`, and the last test
 * reads a complete list through `read_template_list`. Messages are compared word for word, so
 * rewording one in the reader breaks these tests.
 */
#include "base/records/server_template.h"

#include <gtest/gtest.h>

namespace brelk::records {
namespace {

TEST(TemplateChannel, NameOnlyIsAPlainTextChannel) {
  // The `tag` key must leave no trace: the record still equals one built from the name alone.
  auto r = read_value<TemplateChannel>(nlohmann::json{{"name", "general"}, {"tag", "welcome"}});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, TemplateChannel{.name = "general"});
}

TEST(TemplateChannel, ReadsEveryKey) {
  // The limit is 4294967295, the largest u32, so a reader that went through a signed 32-bit type
  // would fail here.
  auto r = read_value<TemplateChannel>(nlohmann::json::parse(
      R"({"name":"rules","voice":false,"readOnly":true,"private":false,"topic":"t","limit":4294967295,)"
      R"("firstPost":"Be kind","pin":true})"));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(r->read_only);
  EXPECT_EQ(r->limit, 4294967295u);
  EXPECT_EQ(r->first_post, "Be kind");
  EXPECT_TRUE(r->pin);
}

struct Case {
  const char* json;
  const char* error;
};

class TemplateChannelErrors : public testing::TestWithParam<Case> {};
TEST_P(TemplateChannelErrors, AreTheReaderMessages) {
  auto r = read_value<TemplateChannel>(nlohmann::json::parse(GetParam().json));
  ASSERT_FALSE(r.has_value()) << GetParam().json;
  EXPECT_EQ(r.error().message(), GetParam().error);
}
// `[1]` gets as far as the first field, because a record may also come as an array of its values
// in order; the 1 then lands where a string is due. A bare string is neither form, so there the
// struct itself is named.
INSTANTIATE_TEST_SUITE_P(
    Table, TemplateChannelErrors,
    testing::Values(Case{R"({"limit":-1})", "invalid value: integer `-1`, expected u32"},
                    Case{R"({"limit":1.5})", "invalid type: floating point `1.5`, expected u32"},
                    Case{R"({"voice":null})", "invalid type: null, expected a boolean"},
                    Case{R"({"topic":null})", "invalid type: null, expected a string"},
                    Case{R"([1])", "invalid type: integer `1`, expected a string"},
                    Case{R"("general")",
                         "invalid type: string \"general\", expected struct TemplateChannel"}));

TEST(TemplateRole, LevelIsSigned64Bit) {
  auto negative = read_value<TemplateRole>(nlohmann::json{{"name", "Guest"}, {"level", -10}});
  ASSERT_TRUE(negative.has_value());
  EXPECT_EQ(negative->level, -10);
  // 9223372036854775808 is 2^63, one past the largest i64.
  auto too_big = read_value<TemplateRole>(nlohmann::json::parse(R"({"level":9223372036854775808})"));
  ASSERT_FALSE(too_big.has_value());
  EXPECT_EQ(too_big.error().message(), "invalid value: integer `9223372036854775808`, expected i64");
}

TEST(TemplateCategory, ChannelsMustBeASequence) {
  auto r = read_value<TemplateCategory>(nlohmann::json::parse(R"({"name":"Text","channels":{"name":"x"}})"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "invalid type: map, expected a sequence");
}

TEST(TemplateCategory, WithoutChannelsHasAnEmptyList) {
  auto r = read_value<TemplateCategory>(nlohmann::json{{"name", "Voice"}});
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->channels.empty());
}

TEST(TemplateList, ReadsAWholeTemplate) {
  // The third category uses the array form, its name first and then its channels, next to two
  // written as objects.
  auto value = nlohmann::json::parse(
      R"([{"name":"Info","channels":[{"name":"rules","readOnly":true,"firstPost":"1. Be kind","pin":true},)"
      R"({"name":"news","readOnly":true,"tag":"ann"}]},)"
      R"({"name":"Voice","channels":[{"name":"Lounge","voice":true,"limit":6}]},)"
      R"(["Mods",[{"name":"mods","private":true}]]])");
  auto r = read_template_list<TemplateCategory>(&value);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // Stops the test on a wrong size, since the lines below index up to element 2.
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[1].channels[0].limit, 6u);
  EXPECT_TRUE((*r)[2].channels[0].is_private);
  EXPECT_EQ((*r)[2].name, "Mods");
}

}  // namespace
}  // namespace brelk::records
