/*
 * Checks the threshold rules twice: as a pure edit of JSON content, and through the homeserver
 * double with a space, a public channel and a private one. The table test needs no server and
 * compares whole documents. The fixture tests make the rooms, sync the owner, call the code and
 * read back what the homeserver holds. Their steps build on one another, so a later check relies
 * on the levels or mode left by the step before it.
 */
#include "core/servers/thresholds.h"

#include <gtest/gtest.h>

#include "core/servers/channel_access.h"
#include "core/servers/channel_create.h"
#include "core/servers/test_server_world.h"

namespace brelk::servers {
namespace {

using nlohmann::json;

// Comparing the whole content also catches a field that should not have been written, such as an
// invite link entry outside the space.
TEST(ApplyThresholds, EachKeyWritesItsFieldsClampedToItsRange) {
  struct Case {
    std::string name;
    Thresholds thresholds;
    bool is_space;
    bool is_private;
    json before;
    json after;
  };
  // The clamp cases turn -5 into 0, 500 into 100 and, for `power`, 0 into 1. The pin and voice
  // case starts with a string under `events`, which has to give way to an object. The private
  // channel case keeps 50 although 0 was asked for.
  const std::vector<Case> cases = {
      {"kick clamped up",
       {{"kick", -5}},
       false,
       false,
       json::object(),
       {{"events", json::object()}, {"kick", 0}}},
      {"ban clamped down",
       {{"ban", 500}},
       false,
       false,
       json::object(),
       {{"events", json::object()}, {"ban", 100}}},
      {"power never below 1",
       {{"power", 0}},
       false,
       false,
       json::object(),
       {{"events", {{"m.room.power_levels", 1}}}}},
      {"invite in the space",
       {{"invite", 0}},
       true,
       false,
       json::object(),
       {{"events", {{"org.zorv.brelk.invite_link", 0}}}, {"invite", 0}}},
      {"invite in a public channel",
       {{"invite", 0}},
       false,
       false,
       json::object(),
       {{"events", json::object()}, {"invite", 0}}},
      {"invite leaves a private channel",
       {{"invite", 0}},
       false,
       true,
       {{"invite", 50}},
       {{"events", json::object()}, {"invite", 50}}},
      {"channels sets five events",
       {{"channels", 100}},
       false,
       false,
       json::object(),
       {{"events",
         {{"m.space.child", 100},
          {"m.room.name", 100},
          {"m.room.topic", 100},
          {"org.zorv.brelk.channel_access", 100},
          {"org.zorv.brelk.categories", 100}}}}},
      {"mention keeps the other notification levels",
       {{"mention", 70}},
       false,
       false,
       {{"events", json::object()}, {"notifications", {{"room", 50}, {"other", 10}}}},
       {{"events", json::object()}, {"notifications", {{"room", 70}, {"other", 10}}}}},
      {"pin and voice",
       {{"pin", 20}, {"voice", 30}},
       false,
       false,
       {{"events", "x"}},
       {{"events", {{"m.room.pinned_events", 20}, {"org.zorv.brelk.voice_mute", 30}}}}},
      {"an unknown key only makes events an object",
       {{"colour", 10}},
       false,
       false,
       {{"users", json::object()}},
       {{"events", json::object()}, {"users", json::object()}}},
  };
  for (const auto& c : cases) {
    json content = c.before;
    apply_thresholds(c.thresholds, c.is_space, c.is_private, content);
    // The case name is the only hint to which row failed, so it needs to stay distinct.
    EXPECT_EQ(content, c.after) << c.name;
  }
}

class SpaceThresholds : public testing::ServerWorld {};

TEST_F(SpaceThresholds, EveryChannelAndTheSpaceGetTheLevelsAndUnchangedRoomsAreNotWritten) {
  const std::string space = make_space();
  auto open = run(create_channel_room(env(), {.space_id = space, .name = "open"}));
  auto staff = run(create_channel_room(env(), {.space_id = space, .name = "staff", .is_private = true}));
  ASSERT_TRUE(open && staff);
  sync(owner_);
  // Read before the change, because the private channel must keep exactly this value. A missing
  // level reads as null and must then still be missing afterwards.
  const json staff_invite = state(*staff, "m.room.power_levels").value("invite", json());
  // `kick` applies to all three rooms, while `invite` must skip staff; one call covers both rules.
  ASSERT_TRUE(run(set_space_thresholds(env(), space, {{"kick", 60}, {"invite", 0}})));
  for (const auto& room : {space, *open, *staff}) {
    EXPECT_EQ(state(room, "m.room.power_levels")["kick"], 60) << room;
  }
  EXPECT_EQ(state(space, "m.room.power_levels")["invite"], 0);
  EXPECT_EQ(state(*open, "m.room.power_levels")["invite"], 0);
  EXPECT_EQ(state(*staff, "m.room.power_levels").value("invite", json()), staff_invite);
  // The link entry belongs to the space, so a public channel gets the invite level without it.
  EXPECT_FALSE(state(*open, "m.room.power_levels")["events"].contains("org.zorv.brelk.invite_link"));

  sync(owner_);
  // Matches PUT requests of whatever kind, so an unneeded write to one of the rooms would raise
  // the count.
  const auto writes = requests("PUT");
  ASSERT_TRUE(run(set_space_thresholds(env(), space, {{"kick", 60}})));
  EXPECT_EQ(requests("PUT"), writes) << "levels already held are not written again";

  // Carol joined without a raised level. Asking for 0 where 60 is held is a real change, so the
  // call cannot succeed by finding nothing to do.
  auto refused = run(set_space_thresholds(env_of(carol_), space, {{"kick", 0}}));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().chain_text().starts_with("m.room.power_levels в " + space + ": "))
      << refused.error().chain_text();
}

TEST_F(SpaceThresholds, ServerModesWriteInviteLevelsJoinRulesAndTheDirectory) {
  const std::string space = make_space();
  auto open = run(create_channel_room(env(), {.space_id = space, .name = "open"}));
  auto staff = run(create_channel_room(env(), {.space_id = space, .name = "staff", .is_private = true}));
  ASSERT_TRUE(open && staff);
  sync(owner_);
  // Kept whole, to show that community mode does not open the private channel.
  const json staff_rule = state(*staff, "m.room.join_rules");
  // Asks the homeserver's public list for this space. A failed listing is recorded as a test
  // failure and reads as an empty list, so it cannot pass for a correctly unlisted space.
  auto published = [&] {
    auto listed = run(owner_->public_rooms(std::nullopt, 100));
    EXPECT_TRUE(listed);
    const json chunk = listed ? listed->value("chunk", json::array()) : json::array();
    return std::ranges::any_of(chunk, [&](const json& entry) { return entry.value("room_id", "") == space; });
  };

  // Community goes first so that the closed mode below has something to undo: a public join rule,
  // a restricted channel and a directory entry.
  ASSERT_TRUE(run(set_server_mode(env(), space, "community")));
  EXPECT_EQ(state(space, "m.room.join_rules")["join_rule"], "public");
  EXPECT_EQ(
      state(*open, "m.room.join_rules"),
      (json{{"join_rule", "restricted"}, {"allow", {{{"type", "m.room_membership"}, {"room_id", space}}}}}));
  EXPECT_EQ(state(*staff, "m.room.join_rules"), staff_rule);
  EXPECT_EQ(state(space, "m.room.power_levels")["invite"], 0);
  EXPECT_TRUE(published());

  sync(owner_);
  ASSERT_TRUE(run(set_server_mode(env(), space, "closed")));
  EXPECT_EQ(state(space, "m.room.join_rules")["join_rule"], "knock");
  // The whole content is compared, so the `allow` list from community mode must be gone too.
  EXPECT_EQ(state(*open, "m.room.join_rules"), (json{{"join_rule", "invite"}}));
  EXPECT_EQ(state(space, "m.room.power_levels")["invite"], kModeratorLevel);
  EXPECT_EQ(state(*open, "m.room.power_levels")["invite"], kModeratorLevel);
  EXPECT_FALSE(published());

  sync(owner_);
  // Follows closed on purpose: the invite level has just been raised to kModeratorLevel, so
  // reading 0 proves that this call lowered it.
  ASSERT_TRUE(run(set_server_mode(env(), space, "anything")));
  EXPECT_EQ(state(space, "m.room.power_levels")["invite"], 0) << "an unknown mode is open";
}

}  // namespace
}  // namespace brelk::servers
