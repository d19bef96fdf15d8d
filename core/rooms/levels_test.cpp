/*
 * Checks number reading, version rules, creator handling and channel access, mostly with tables of
 * inputs and expected results. Rooms are built in a FakeState, so a test controls exactly which
 * events exist, including none at all. Many rows hold malformed values, because falling back
 * quietly is part of what the readers promise.
 */
#include "core/rooms/levels.h"

#include <gtest/gtest.h>

#include "core/rooms/fake_state.h"

namespace brelk::rooms {
namespace {

using nlohmann::json;
using testing::FakeState;

// One value and what json_int_or must return for it when the fallback is 7.
struct IntCase {
  json value;
  std::int64_t expected;
};

TEST(JsonIntOr, ReadsIntegersAndStrictDecimalTexts) {
  // No readable row stands for 7, so a result of 7 always means the fallback was taken. Near the
  // limits, 9223372036854775807 is the largest signed 64-bit value and still reads, while
  // 18446744073709551615 does not fit.
  const std::vector<IntCase> cases{
      {75, 75},
      {-1, -1},
      {"75", 75},
      {"+75", 75},
      {"-1", -1},
      {" 75", 7},
      {"75.0", 7},
      {"", 7},
      {"+", 7},
      {"-", 7},
      {"+-5", 7},
      {"99999999999999999999", 7},
      {50.0, 7},
      {60.5, 7},
      {json::parse("18446744073709551615"), 7},
      {json::parse("9223372036854775807"), 9223372036854775807},
      {true, 7},
      {nullptr, 7},
      {json::array({1}), 7},
      {json::object(), 7},
  };
  for (const auto& [value, expected] : cases) {
    // The value is printed on failure, since the loop gives no other hint which row broke.
    EXPECT_EQ(json_int_or(value, 7), expected) << value.dump();
  }
}

TEST(CreatorsOutrank, FromTheVersionText) {
  // 11 and 12 mark the border. "4294967296" is one more than 32 unsigned bits hold, so it is no
  // number and, without "hydra", gives false.
  const std::vector<std::pair<std::string, bool>> cases{
      {"1", false},   {"11", false},        {"12", true},
      {"13", true},   {"+12", true},        {"x12", false},
      {"12a", false}, {"", false},          {"org.matrix.hydra.11", true},
      {"-12", false}, {"4294967296", false}};
  for (const auto& [version, outrank] : cases) {
    EXPECT_EQ(version_lets_creators_outrank(version), outrank) << version;
  }
  // An empty state has no create event, which must give false and not fail.
  FakeState state;
  EXPECT_FALSE(creators_outrank_levels(state, "!none:x"));
  // A create event that names no version reads as version "1", which is below 12.
  state.put("!old:x", "m.room.create", "", json::object());
  EXPECT_EQ(room_version(state, "!old:x"), "1");
  EXPECT_FALSE(creators_outrank_levels(state, "!old:x"));
}

TEST(RoomCreators, SenderThenTextAdditionalCreators) {
  FakeState state;
  EXPECT_TRUE(room_creators(state, "!r:x").empty());
  // The 5 among the additional creators is skipped without ending the list, so "@b:x" still
  // follows "@a:x".
  state.create("!r:x", "12", "@s:x", {{"additional_creators", json::array({"@a:x", 5, "@b:x"})}});
  EXPECT_EQ(room_creators(state, "!r:x"), (std::vector<std::string>{"@s:x", "@a:x", "@b:x"}));
}

// One room to build and the users map that must come out of it. An absent optional leaves out the
// whole event, which differs from an event with empty content.
struct LevelsCase {
  std::string name;
  std::optional<std::string> version;  // none: no create event
  json additional_creators;
  std::optional<json> power_levels;  // none: no power-level event
  std::map<std::string, std::int64_t> users;
};

class LoadRoomLevels : public ::testing::TestWithParam<LevelsCase> {};

TEST_P(LoadRoomLevels, FoldsCreatorsInByVersion) {
  const LevelsCase& c = GetParam();
  FakeState state;
  // additional_creators goes into the create event, so it has no effect in a row without a
  // version.
  if (c.version) {
    state.create("!r:x", *c.version, "@c:x", {{"additional_creators", c.additional_creators}});
  }
  if (c.power_levels) {
    state.put("!r:x", "m.room.power_levels", "", *c.power_levels);
  }
  // Only the users are compared here; the other levels of a room without power levels are checked
  // in DefaultsOfARoomWithoutPowerLevels.
  EXPECT_EQ(load_room_levels(state, "!r:x").users, c.users);
}

// The rows pair version with power levels. Without power levels a creator gets 100 in version 10
// and 1000 in version 12; with them, version 11 adds no creator at all, while version 12 lifts one
// listed at 100 to 1000. The last function names each test after its row, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadRoomLevels,
    ::testing::Values(
        LevelsCase{"NoPowerLevelsVersion10", "10", json::array(), std::nullopt, {{"@c:x", 100}}},
        LevelsCase{"Version12RaisesListedCreator",
                   "12",
                   json::array(),
                   json{{"users", {{"@c:x", 100}, {"@m:x", 50}}}},
                   {{"@c:x", 1000}, {"@m:x", 50}}},
        LevelsCase{"Version11KeepsLevelsAsRead",
                   "11",
                   json::array(),
                   json{{"users", {{"@m:x", 50}}}},
                   {{"@m:x", 50}}},
        LevelsCase{"HydraAddsEveryCreator",
                   "org.matrix.hydra.11",
                   json::array({"@d:x"}),
                   json{{"users", json::object()}},
                   {{"@c:x", 1000}, {"@d:x", 1000}}},
        LevelsCase{"Version12WithoutPowerLevels", "12", json::array(), std::nullopt, {{"@c:x", 1000}}},
        LevelsCase{"NoCreateEvent", std::nullopt, json::array(), std::nullopt, {}},
        LevelsCase{"StringAndFloatLevels",
                   "10",
                   json::array(),
                   json{{"users", {{"@s:x", "60"}, {"@f:x", 60.5}, {"@w:x", " 60"}}}},
                   {{"@s:x", 60}, {"@f:x", 0}, {"@w:x", 0}}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(LoadRoomLevels, DefaultsOfARoomWithoutPowerLevels) {
  FakeState state;
  state.create("!r:x", "10", "@c:x");
  // The default member values of RoomLevels must agree with the fallbacks in levels_from_content;
  // comparing whole records catches a change made in one place alone.
  RoomLevels expected;
  expected.users = {{"@c:x", 100}};
  EXPECT_EQ(load_room_levels(state, "!r:x"), expected);
  // The creator's 100 is an entry of its own and leaves everyone else at users_default.
  EXPECT_EQ(load_room_levels(state, "!r:x").user_level("@other:x"), 0);
  EXPECT_EQ(power_level_actions_json(expected), (json{{"invite", 0},
                                                      {"kick", 50},
                                                      {"ban", 50},
                                                      {"redact", 50},
                                                      {"state", 50},
                                                      {"channels", 50},
                                                      {"name", 50},
                                                      {"topic", 50},
                                                      {"avatar", 50},
                                                      {"power", 50},
                                                      {"links", 50}}));
}

// One power-level content and three of the levels read from it; columns not aimed at by a row hold
// the defaults.
struct ContentCase {
  json content;
  std::int64_t message;
  std::int64_t space_child;
  std::int64_t kick;
};

TEST(LevelsFromContent, MessageAndEventLevels) {
  // In the fourth row "x" is listed for m.room.encrypted, so message is 0 and not the 50 of
  // m.room.message. In the fifth, space_child is not listed and takes the state_default of 30. The
  // unreadable kick "abc" gives 50, and "+25" gives 25.
  const std::vector<ContentCase> cases{
      {{{"events", {{"m.room.encrypted", 0}, {"m.room.message", 50}}}}, 0, 50, 50},
      {{{"events", {{"m.room.message", 50}}}}, 50, 50, 50},
      {{{"events_default", 20}}, 20, 50, 50},
      {{{"events", {{"m.room.encrypted", "x"}, {"m.room.message", 50}}}}, 0, 50, 50},
      {{{"events", {{"m.room.name", 70}}}, {"state_default", 30}}, 0, 30, 50},
      {{{"events", {{"m.space.child", "80"}}}, {"kick", "abc"}}, 0, 80, 50},
      {{{"kick", "+25"}, {"events_default", 5.5}}, 0, 50, 25},
      {json::array(), 0, 50, 50},
  };
  for (const auto& [content, message, space_child, kick] : cases) {
    const RoomLevels levels = levels_from_content(content);
    EXPECT_EQ(levels.message, message) << content.dump();
    EXPECT_EQ(levels.space_child, space_child) << content.dump();
    EXPECT_EQ(levels.kick, kick) << content.dump();
  }
}

TEST(LevelsFromContent, UserLevelIsByExactText) {
  const RoomLevels levels = levels_from_content({{"users", {{"@a:x", 30}}}, {"users_default", 5}});
  EXPECT_EQ(levels.user_level("@a:x"), 30);
  // Ids are compared letter by letter: "@A:x" is another user and gets users_default.
  EXPECT_EQ(levels.user_level("@A:x"), 5);
}

TEST(ChannelAccess, MinimumLevelOfAPrivateChannel) {
  // The limits 1 and 100 are reached from 0 and 250. The text "60" is accepted, but 70.0 falls
  // back to 50. The text "true" does not make a channel private, so its min_level is ignored.
  const std::vector<std::pair<json, std::optional<std::int64_t>>> cases{
      {{{"private", true}}, 50},
      {{{"private", true}, {"min_level", 0}}, 1},
      {{{"private", true}, {"min_level", 250}}, 100},
      {{{"private", true}, {"min_level", "60"}}, 60},
      {{{"private", true}, {"min_level", 70.0}}, 50},
      {{{"private", false}, {"min_level", 70}}, std::nullopt},
      {{{"private", "true"}, {"min_level", 70}}, std::nullopt},
  };
  for (const auto& [content, expected] : cases) {
    // Each row gets a state of its own, so no event is left over from the row before.
    FakeState state;
    state.put("!c:x", "org.zorv.brelk.channel_access", "", content);
    EXPECT_EQ(channel_min_level(state, "!c:x"), expected) << content.dump();
    // Both readers must agree on what private means: a minimum level exists exactly when the
    // channel is private.
    EXPECT_EQ(channel_is_private(state, "!c:x"), expected.has_value()) << content.dump();
  }
  // A channel without an access event counts as open and has no minimum level.
  FakeState empty;
  EXPECT_EQ(channel_min_level(empty, "!c:x"), std::nullopt);
}

}  // namespace
}  // namespace brelk::rooms
