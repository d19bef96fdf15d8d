/*
 * Feeds hand-made events to the list readers and inviter_id through a fake state, checking limits,
 * skipped entries, order and what happens when an event is replaced.
 */
#include "core/rooms/space_assets.h"

#include <gtest/gtest.h>

#include "core/rooms/fake_state.h"

namespace brelk::rooms {
namespace {

using nlohmann::json;
using testing::FakeState;

TEST(SpaceRoles, ThirtyReadableOnePerLevelHighestFirst) {
  FakeState state;
  EXPECT_TRUE(space_roles(state, "!s:x").empty());
  // The first entry is left out of the result; "b" and "c" share level 60, and the earlier one
  // must win.
  json list = json::array({{{"id", "bad"}, {"name", "Bad"}, {"level", 50}},
                           {{"id", "a"}, {"name", "Ten"}, {"level", 10}},
                           {{"id", "b"}, {"name", "Sixty"}, {"level", 60}},
                           {{"id", "c"}, {"name", "Also sixty"}, {"level", 60}},
                           {{"id", "d"}, {"name", "Ninety"}, {"level", 90}}});
  // Alternates levels 20 and 21 to push the list past 30 entries. Of all these roles x0 and x1
  // remain, as the first at their levels, and x1 comes ahead because 21 is higher.
  for (int i = 0; i < 40; ++i) {
    list.push_back({{"id", "x" + std::to_string(i)}, {"name", "X"}, {"level", 20 + (i % 2)}});
  }
  state.put("!s:x", "org.zorv.brelk.roles", "", {{"list", list}});
  const auto roles = space_roles(state, "!s:x");
  std::vector<std::string> ids;
  for (const auto& role : roles) {
    ids.push_back(role.id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"d", "b", "x1", "x0", "a"}));
}

TEST(SpaceEmoji, ReadableEntriesFromAnywhereInTheList) {
  FakeState state;
  json list = json::array();
  // Ten refused entries come first. If they counted towards the limit of 50, only 40 of the good
  // ones would be returned.
  for (int i = 0; i < 10; ++i) {
    list.push_back({{"name", "Bad Name"}, {"mxc", "mxc://x/a"}});
  }
  for (int i = 0; i < 60; ++i) {
    list.push_back({{"name", "e" + std::to_string(i)}, {"mxc", "mxc://x/e"}});
  }
  state.put("!s:x", "org.zorv.brelk.emoji", "", {{"list", list}});
  EXPECT_EQ(space_emoji(state, "!s:x").size(), 50u);
  // Replaces the list with a string: the next reading must give nothing, neither an error nor the
  // earlier 50 entries.
  state.put("!s:x", "org.zorv.brelk.emoji", "", {{"list", "none"}});
  EXPECT_TRUE(space_emoji(state, "!s:x").empty());
  EXPECT_TRUE(space_stickers(state, "!s:x").empty());
  EXPECT_TRUE(space_sounds(state, "!s:x").empty());
}

TEST(InviterId, OnlyWhileInvited) {
  FakeState state;
  EXPECT_EQ(inviter_id(state, "!r:x", "@me:x"), std::nullopt);
  state.put("!r:x", "m.room.member", "@me:x", {{"membership", "invite"}}, "@ann:x");
  EXPECT_EQ(inviter_id(state, "!r:x", "@me:x"), "@ann:x");
  // The join overwrites the invite under the same key, so the inviter is no longer reported.
  state.put("!r:x", "m.room.member", "@me:x", {{"membership", "join"}}, "@me:x");
  EXPECT_EQ(inviter_id(state, "!r:x", "@me:x"), std::nullopt);
}

}  // namespace
}  // namespace brelk::rooms
