#include "core/voice/permissions.h"

#include <gtest/gtest.h>

namespace brelk::voice {
namespace {

struct ClientCase {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string metadata;
  bool web;
};

void PrintTo(const ClientCase& c, std::ostream* out) {
  *out << c.name;
}

class WebClient : public ::testing::TestWithParam<ClientCase> {};

TEST_P(WebClient, IsToldByItsAttributeOrElseItsMetadata) {
  const mediaroom::Participant participant{
      .identity = "p", .metadata = GetParam().metadata, .attributes = GetParam().attributes};
  EXPECT_EQ(is_web_client(participant), GetParam().web);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebClient,
    ::testing::Values(
        ClientCase{"attribute_web", {{"zorv.client", "web"}}, "", true},
        ClientCase{
            "attribute_web_whatever_the_metadata", {{"zorv.client", "web"}}, R"({"client":"desktop"})", true},
        ClientCase{
            "attribute_desktop_metadata_web", {{"zorv.client", "desktop"}}, R"({"client":"web"})", true},
        ClientCase{"metadata_with_a_space", {}, R"({"client": "web"})", false},
        ClientCase{"attribute_not_exactly_web", {{"zorv.client", "Web"}}, "", false},
        ClientCase{"other_attribute", {{"client", "web"}}, "", false}, ClientCase{"nothing", {}, "", false}),
    [](const auto& test_info) { return test_info.param.name; });

TEST(SubscriptionPermissions, AWebClientByAttributeGetsOnlyTheMicrophones) {
  const std::map<std::string, mediaroom::Participant> remote{
      {"web", {.identity = "web", .attributes = {{"zorv.client", "web"}}}},
      {"desk", {.identity = "desk", .attributes = {{"zorv.client", "desktop"}}}}};
  const auto permissions = subscription_permissions(remote, {"TR_mic"});
  ASSERT_EQ(permissions.size(), 2U);
  EXPECT_EQ(permissions[0].participant_identity, "desk");
  EXPECT_TRUE(permissions[0].all_tracks);
  EXPECT_TRUE(permissions[0].track_sids.empty());
  EXPECT_EQ(permissions[1].participant_identity, "web");
  EXPECT_FALSE(permissions[1].all_tracks);
  EXPECT_EQ(permissions[1].track_sids, std::vector<std::string>{"TR_mic"});
}

}  // namespace
}  // namespace brelk::voice
