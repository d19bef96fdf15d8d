/*
 * Checks the list builders against small hand-made inputs, mixing entries that must stay with ones
 * that must go. Expected values are written out in full, so order, trimming and cutting are
 * checked along with the choice of entries.
 */
#include "core/rooms/community_records.h"

#include <gtest/gtest.h>

namespace brelk::rooms {
namespace {

using nlohmann::json;
using records::SpaceRole;

TEST(RolesContentJson, KeepsNamedCustomLevelsTrimmed) {
  // Only "a" and "f" pass: 50, 100 and 0 fall outside the custom levels, and "d" has a good level
  // but a blank name. Level 1 is the lowest allowed.
  const std::vector<SpaceRole> roles{{"a", " Helper ", "#112233", 60},
                                     {"b", "Mod", "", 50},
                                     {"c", "Owner", "", 100},
                                     {"d", "   ", "", 40},
                                     {"e", "Zero", "", 0},
                                     {"f", "Low", "#abcdef", 1}};
  EXPECT_EQ(roles_content_json(roles),
            json::parse(R"([{"color":"#112233","id":"a","level":60,"name":"Helper"},
                            {"color":"#abcdef","id":"f","level":1,"name":"Low"}])"));
}

TEST(RemovedRoleLevels, ByLevelOnlyRepeatsKept) {
  const std::vector<SpaceRole> before{{"a", "A", "", 60}, {"b", "B", "", 70}, {"c", "C", "", 60}};
  // Level 70 survives under another id and name, so it is not reported. The new level 80 is not
  // either, while 60 comes back twice.
  const std::vector<SpaceRole> after{{"x", "X", "", 70}, {"y", "Y", "", 80}};
  EXPECT_EQ(removed_role_levels(before, after), (std::vector<std::int64_t>{60, 60}));
}

TEST(Categories, TrimCutAndDrop) {
  // Five characters over the limit of 40, so a missing cut would show.
  const std::string long_name(45, 'k');
  EXPECT_EQ(
      categories_content_json({{"c1", " Talk "}, {"c2", "   "}, {"c3", long_name}}),
      (json::array({{{"id", "c1"}, {"name", "Talk"}}, {{"id", "c3"}, {"name", std::string(40, 'k')}}})));
}

TEST(TemplateRoles, AtMostTwelveWithTemplatePositions) {
  // These two are refused, one for its blank name and one for level 50, yet they use up positions
  // 0 and 1.
  std::vector<records::TemplateRole> roles{{"  ", "", 60}, {"Mod", "", 50}};
  for (int i = 0; i < 15; ++i) {
    roles.push_back({"Role" + std::to_string(i), "#000000", 60 + i});
  }
  // Position 2 is the first role that passes; its 40 letters must shrink to 32.
  roles[2].name = std::string(40, 'n');
  const auto kept = template_roles(roles);
  ASSERT_EQ(kept.size(), 12u);
  EXPECT_EQ(kept[0], (SpaceRole{"r2", std::string(32, 'n'), "#000000", 60}));
  // Twelve kept roles starting at position 2 end at position 13, and the last three are left out.
  EXPECT_EQ(kept[11].id, "r13");
}

TEST(ChannelMemberIds, PrivateChannelsTakeModeratorsOnly) {
  RoomLevels levels;
  // Level 49 sits just below the limit. "@plain:x" has no entry and falls to users_default, which
  // is 0.
  levels.users = {{"@mod:x", 50}, {"@low:x", 49}, {"@me:x", 100}};
  const std::vector<std::string> members{"@me:x", "@mod:x", "@low:x", "@plain:x"};
  EXPECT_EQ(channel_member_ids(members, "@me:x", levels, false),
            (std::vector<std::string>{"@mod:x", "@low:x", "@plain:x"}));
  EXPECT_EQ(channel_member_ids(members, "@me:x", levels, true), std::vector<std::string>{"@mod:x"});
}

TEST(JsonStringsNotIn, OnlyTheListedAreLeftOut) {
  // The number is skipped, and the repeated "@a:x" stays twice because duplicates are not merged.
  EXPECT_EQ(json_strings_not_in(json::array({"@a:x", 5, "@b:x", "@a:x", "@c:x"}), {"@c:x"}),
            (std::vector<std::string>{"@a:x", "@b:x", "@a:x"}));
}

}  // namespace
}  // namespace brelk::rooms
