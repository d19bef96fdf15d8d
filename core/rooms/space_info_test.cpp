/*
 * Checks how space details, deletion markers and voice mutes are read from room state, using an
 * in-memory state that the tests fill event by event. The deletion and mute rules are run as
 * tables, because both depend on comparing the sender's power level with a threshold. Malformed
 * content sits beside valid content in several tests, so a reader that accepts too much fails as
 * surely as one that accepts too little.
 */
#include "core/rooms/space_info.h"

#include <gtest/gtest.h>

#include "core/rooms/fake_state.h"

namespace brelk::rooms {
namespace {

using nlohmann::json;
using testing::FakeState;

TEST(SpaceInfo, EmptySpaceKeepsLevelsAndCreators) {
  FakeState state;
  // No power-levels event is put here, so the level of 100 expected below has to come from the
  // creator named in this call.
  state.create("!s:x", "10", "@c:x", {{"type", "m.space"}});
  const SpaceInfo info = load_space_info(state, "!s:x");
  EXPECT_EQ(info.topic, "");
  EXPECT_EQ(info.avatar, std::nullopt);
  EXPECT_TRUE(info.child_orders.empty());
  // The outer parentheses keep the commas of the template arguments and braces from splitting the
  // macro's arguments.
  EXPECT_EQ(info.levels.users, (std::map<std::string, std::int64_t>{{"@c:x", 100}}));
  EXPECT_EQ(info.creators, std::vector<std::string>{"@c:x"});
}

TEST(SpaceInfo, TopicAvatarAndUsableOrderTexts) {
  FakeState state;
  state.put("!s:x", "m.room.topic", "", {{"topic", "Hi"}});
  // An empty url has to read as no avatar, not as an avatar with an empty address.
  state.put("!s:x", "m.room.avatar", "", {{"url", ""}});
  state.put("!s:x", "m.space.child", "!a:x", {{"via", {"x"}}, {"order", "b"}});
  // The numeric order makes this child's order unusable, but its non-empty `via` still makes it a
  // child: it is missing from `child_orders` and present in `space_child_ids`.
  state.put("!s:x", "m.space.child", "!b:x", {{"via", {"x"}}, {"order", 5}});
  state.put("!s:x", "m.space.child", "!c:x", json::object());
  // The reverse case: an empty `via` keeps this room out of `space_child_ids`, while its text
  // order is still collected. The two results are filtered independently, so a key in
  // `child_orders` need not be a current child.
  state.put("!s:x", "m.space.child", "!d:x", {{"via", json::array()}, {"order", "q"}});
  SpaceInfo info = load_space_info(state, "!s:x");
  EXPECT_EQ(info.topic, "Hi");
  EXPECT_EQ(info.avatar, std::nullopt);
  EXPECT_EQ(info.child_orders, (std::map<std::string, std::string>{{"!a:x", "b"}, {"!d:x", "q"}}));
  EXPECT_EQ(space_child_ids(state, "!s:x"), (std::vector<std::string>{"!a:x", "!b:x"}));
  // Same type and state key as the empty avatar above, so this event takes its place and a fresh
  // load sees the new url.
  state.put("!s:x", "m.room.avatar", "", {{"url", "mxc://x/a"}});
  EXPECT_EQ(load_space_info(state, "!s:x").avatar, "mxc://x/a");
}

// One row of the deletion table: the kind of room, its levels, and who sent which marker. A null
// `power_levels` leaves that event out, which differs from putting an empty one.
struct DeletionCase {
  std::string name;
  bool space;
  json power_levels;  // null: none
  std::string sender;
  json marker;
  bool deleted;
};

class DeletionMarker : public ::testing::TestWithParam<DeletionCase> {};

TEST_P(DeletionMarker, CountsOnlyFromAStrongEnoughSender) {
  const DeletionCase& c = GetParam();
  FakeState state;
  // The creator is fixed as "@c:x", so a row can rely on the creator's own level by using that
  // sender.
  state.create("!r:x", "10", "@c:x", c.space ? json{{"type", "m.space"}} : json::object());
  if (!c.power_levels.is_null()) {
    state.put("!r:x", "m.room.power_levels", "", c.power_levels);
  }
  state.put("!r:x", "org.zorv.brelk.deleted", "", c.marker, c.sender);
  EXPECT_EQ(room_is_deleted(state, "!r:x"), c.deleted);
}

// A list of string-keyed pairs becomes a JSON object, so this marker is a non-empty object, the
// shape that counts.
const json kDeleted = {{"by", "@m:x"}};

// In a space, level 50 is too low and 100 is enough. In a channel the threshold is
// `state_default`, but at most 50: with 80 set, min(80, 50) = 50 lets a sender at 50 through,
// while 49 fails. With 0 set, an unlisted sender at level 0 passes and one at -1 does not. The
// last two rows use senders whose level suffices, so the marker's shape alone makes them fail.
INSTANTIATE_TEST_SUITE_P(
    Table, DeletionMarker,
    ::testing::Values(
        DeletionCase{"SpaceModeratorIgnored", true, {{"users", {{"@m:x", 50}}}}, "@m:x", kDeleted, false},
        DeletionCase{"SpaceOwnerCounts", true, {{"users", {{"@m:x", 100}}}}, "@m:x", kDeleted, true},
        DeletionCase{"SpaceCreatorWithoutPowerLevels", true, nullptr, "@c:x", kDeleted, true},
        DeletionCase{"ChannelThresholdCappedAt50",
                     false,
                     {{"state_default", 80}, {"users", {{"@m:x", 50}}}},
                     "@m:x",
                     kDeleted,
                     true},
        DeletionCase{"ChannelBelowThreshold", false, {{"users", {{"@m:x", 49}}}}, "@m:x", kDeleted, false},
        DeletionCase{"ChannelOpenToLevelZero", false, {{"state_default", 0}}, "@z:x", kDeleted, true},
        DeletionCase{"ChannelNegativeLevel",
                     false,
                     {{"state_default", 0}, {"users", {{"@n:x", -1}}}},
                     "@n:x",
                     kDeleted,
                     false},
        DeletionCase{
            "EmptyMarkerFromOwner", true, {{"users", {{"@m:x", 100}}}}, "@m:x", json::object(), false},
        DeletionCase{"NonObjectMarker", false, {{"state_default", 0}}, "@m:x", "yes", false}),
    [](const auto& param_info) { return param_info.param.name; });

// Neither the room nor a marker exists here; missing state has to read as not deleted.
TEST(DeletionMarker, NoMarkerNoDeletion) {
  FakeState state;
  EXPECT_FALSE(room_is_deleted(state, "!r:x"));
}

// Builds a whole event rather than just its content, since the state key names the muted user and
// the sender decides whether the mute counts.
json mute(const std::string& state_key, const std::string& sender, json muted) {
  return json{{"type", "org.zorv.brelk.voice_mute"},
              {"state_key", state_key},
              {"sender", sender},
              {"content", {{"muted", muted}}}};
}

// The threshold is the smaller of `kick` and 50. With kick 75 a sender at 50 still counts, and
// with kick 10 a sender at 10 counts but one at 9 does not.
struct MuteCase {
  std::int64_t sender_level;
  std::int64_t kick;
  bool counts;
};

class VoiceMutes : public ::testing::TestWithParam<MuteCase> {};

TEST_P(VoiceMutes, CountOnlyFromMembersWhoMayKickOrHaveLevel50) {
  RoomLevels levels;
  levels.users["@mod:x"] = GetParam().sender_level;
  levels.kick = GetParam().kick;
  std::vector<json> events{mute("u:@a:x", "@mod:x", true)};
  std::set<std::string> out;
  collect_voice_mutes(testing::shared_events(events), levels, out);
  EXPECT_EQ(out.count("@a:x") == 1, GetParam().counts);
}

INSTANTIATE_TEST_SUITE_P(Table, VoiceMutes,
                         ::testing::Values(MuteCase{50, 75, true}, MuteCase{49, 50, false},
                                           MuteCase{50, 50, true}, MuteCase{10, 10, true},
                                           MuteCase{9, 10, false}, MuteCase{100, 100, true}));

TEST(VoiceMutesMore, UsersDefaultAppliesToSendersMissingFromUsers) {
  std::vector<json> events{mute("u:@a:x", "@nobody:x", true)};
  RoomLevels levels;  // users_default 0
  std::set<std::string> out;
  collect_voice_mutes(testing::shared_events(events), levels, out);
  EXPECT_TRUE(out.empty());
  // The unlisted sender stays at `users_default` 0; lowering the kick level to 0 makes 0 >= 0
  // hold, so the same event now counts.
  levels.kick = 0;
  collect_voice_mutes(testing::shared_events(events), levels, out);
  EXPECT_EQ(out, (std::set<std::string>{"@a:x"}));
}

TEST(VoiceMutesMore, OnlyExactlyTrueWithAMemberKeyCounts) {
  RoomLevels levels;
  levels.users["@mod:x"] = 100;
  json no_sender = mute("u:@e:x", "", true);
  // The helper takes the sender as a string, so the wrongly typed one is set afterwards.
  no_sender["sender"] = 5;
  // Apart from the last, the events break one condition each: `muted` is false, is the number 1
  // instead of true, the key lacks the "u:" prefix, or the sender is not a string.
  std::vector<json> events{mute("u:@f:x", "@mod:x", false), mute("u:@one:x", "@mod:x", 1),
                           mute("@plain:x", "@mod:x", true), no_sender, mute("u:@ok:x", "@mod:x", true)};
  // Starts non-empty to show that collecting adds to the set and keeps what was there.
  std::set<std::string> out{"@already:x"};
  collect_voice_mutes(testing::shared_events(events), levels, out);
  EXPECT_EQ(out, (std::set<std::string>{"@already:x", "@ok:x"}));
}

TEST(VoiceMutedUsers, ReadsTheChannelsLevels) {
  FakeState state;
  EXPECT_TRUE(voice_muted_users(state, "!unknown:x").empty());
  state.put("!v:x", "m.room.power_levels", "", {{"users", {{"@mod:x", 50}}}});
  state.put("!v:x", "org.zorv.brelk.voice_mute", "u:@a:x", {{"muted", true}}, "@mod:x");
  // This sender is not in `users` and so falls to the default level, which leaves the mute out
  // although its content is valid.
  state.put("!v:x", "org.zorv.brelk.voice_mute", "u:@b:x", {{"muted", true}}, "@nobody:x");
  EXPECT_EQ(voice_muted_users(state, "!v:x"), std::set<std::string>{"@a:x"});
}

}  // namespace
}  // namespace brelk::rooms
