/*
 * Checks the merge of a room's rule with its parent's, mostly through tables of cases that build a
 * small rule map and call the function with a fixed time. The cases cover where the level comes
 * from, which mutes count at the given moment, and what applies when a rule or the parent is
 * absent.
 */
#include "core/notify/room_notify_state.h"

#include <gtest/gtest.h>

namespace brelk::notify {
namespace {

using records::Level;
using records::Rule;

constexpr std::uint64_t kNow = 1'000'000;

TEST(RoomNotifyState, LevelComesFromTheRoomThenTheParentThenTheDefault) {
  struct Case {
    std::optional<Level> own;
    std::optional<Level> parent;
    bool direct;
    Level expected;
    bool own_level;
  };
  // The second row is a direct chat whose parent says nothing: the inherited level wins over the
  // value for direct chats. The last two rows differ only in the direct flag, which alone turns
  // the result from mentions into all.
  for (const auto& c : {Case{Level::nothing, Level::all, false, Level::nothing, true},
                        Case{std::nullopt, Level::nothing, true, Level::nothing, false},
                        Case{std::nullopt, std::nullopt, true, Level::all, false},
                        Case{std::nullopt, std::nullopt, false, Level::mentions, false}}) {
    std::map<std::string, Rule> rules;
    // Both rules exist in each row even when their level is empty, so a rule without a level must
    // be passed over just like a missing one.
    rules["!room"] = Rule{.level = c.own};
    rules["!space"] = Rule{.level = c.parent};
    auto state = room_notify_state(rules, "!room", "!space", c.direct, Level::mentions, kNow);
    EXPECT_EQ(state.level, c.expected);
    EXPECT_EQ(state.own_level, c.own_level);
  }
}

TEST(RoomNotifyState, MutesAheadOfNowCountAndForEverIsAlwaysAhead) {
  struct Case {
    std::uint64_t own;
    std::uint64_t parent;
    bool muted;
    std::uint64_t until;
    bool parent_only;
  };
  // A mute ending at kNow is over, so the second row is not muted. In the fifth row the end comes
  // from the parent, yet parent_only is false because the room's own mute is ahead too. In the
  // last row the room's mute ran out at kNow - 1, which leaves only the parent's.
  for (const auto& c : {Case{0, 0, false, 0, false}, Case{kNow, 0, false, 0, false},
                        Case{kNow + 5, 0, true, kNow + 5, false}, Case{0, kNow + 9, true, kNow + 9, true},
                        Case{kNow + 5, records::kMutedForever, true, records::kMutedForever, false},
                        Case{kNow - 1, kNow + 2, true, kNow + 2, true}}) {
    std::map<std::string, Rule> rules{{"!room", Rule{.muted_until = c.own}},
                                      {"!space", Rule{.muted_until = c.parent}}};
    auto state = room_notify_state(rules, "!room", "!space", false, Level::all, kNow);
    EXPECT_EQ(state.muted, c.muted) << c.own << " " << c.parent;
    EXPECT_EQ(state.muted_until, c.until);
    EXPECT_EQ(state.muted_by_parent_only, c.parent_only);
  }
}

TEST(RoomNotifyState, NoRulesAndSuppression) {
  auto none = room_notify_state({}, "!room", std::nullopt, false, Level::all, kNow);
  EXPECT_FALSE(none.muted);
  EXPECT_FALSE(none.suppress_everyone);
  std::map<std::string, Rule> rules{{"!room", Rule{}}, {"!space", Rule{.suppress_everyone = true}}};
  EXPECT_TRUE(room_notify_state(rules, "!room", "!space", false, Level::all, kNow).suppress_everyone);
  // The same rules without a parent id: the space's rule is in the map but is not consulted.
  EXPECT_FALSE(room_notify_state(rules, "!room", std::nullopt, false, Level::all, kNow).suppress_everyone);
}

TEST(RoomNotifyState, OwnLevelWithAMutedParentAndTheDefaultOfDirectChats) {
  using records::Level;
  std::map<std::string, records::Rule> rules;
  rules["!a"] = records::Rule{Level::nothing, false, 0};
  rules["srv"] = records::Rule{Level::mentions, true, 2000};
  rules["!m"] = records::Rule{std::nullopt, false, records::kMutedForever};
  // At 1000 the server's mute until 2000 is still ahead; at 3000, used below for a room with no
  // rule, it has passed and only the level is inherited.
  auto own = room_notify_state(rules, "!a", std::string("srv"), false, Level::all, 1000);
  EXPECT_EQ(own.level, Level::nothing);
  EXPECT_TRUE(own.own_level);
  EXPECT_TRUE(own.muted);
  EXPECT_TRUE(own.muted_by_parent_only);
  EXPECT_TRUE(own.suppress_everyone);
  auto inherited = room_notify_state(rules, "!b", std::string("srv"), false, Level::all, 3000);
  EXPECT_EQ(inherited.level, Level::mentions);
  EXPECT_FALSE(inherited.muted);
  EXPECT_EQ(room_notify_state({}, "!d", std::nullopt, true, Level::mentions, 0).level, Level::all);
  EXPECT_EQ(room_notify_state({}, "!d", std::nullopt, false, Level::mentions, 0).level, Level::mentions);
  auto muted = room_notify_state(rules, "!m", std::nullopt, false, Level::all, 5);
  EXPECT_TRUE(muted.muted);
  EXPECT_EQ(muted.muted_until, records::kMutedForever);
  EXPECT_FALSE(muted.muted_by_parent_only);
}

}  // namespace
}  // namespace brelk::notify
