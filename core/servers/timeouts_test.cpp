/*
 * Exercises setting and lifting time-outs with three signed-in clients: the owner, bob as
 * moderator and carol as a plain member. Each test builds a space, changes power levels through
 * the owner, runs the command as one of the clients, then reads the levels and the time-out record
 * back from room state. What one client writes reaches another client's store only through a sync,
 * so a sync stands between a change and the command of a client that has to know of it. The
 * forged-record test also writes records by hand, to fix which of them a lift believes.
 */
#include "core/servers/timeouts.h"

#include <gtest/gtest.h>

#include "core/rooms/call_members.h"
#include "core/servers/channel_create.h"
#include "core/servers/test_server_world.h"

namespace brelk::servers {
namespace {

using nlohmann::json;

// The exact record check in the first test rests on the world's clock reading this when the
// time-out is set: 10 minutes later is this plus 600'000.
constexpr std::int64_t kStartMs = 1'767'225'600'000;

class Timeouts : public testing::ServerWorld {
 protected:
  // A space with bob as moderator and one channel both members joined.
  std::pair<std::string, std::string> server_with_channel() {
    const std::string space = make_space(kModeratorLevel);
    auto channel = run(create_channel_room(env(), {.space_id = space, .name = "general"}));
    EXPECT_TRUE(channel);
    EXPECT_TRUE(run(bob_->join(*channel)));
    EXPECT_TRUE(run(carol_->join(*channel)));
    // As servers are made: moderators may change levels.
    for (const auto& room : {space, *channel}) {
      // A state event replaces the earlier content whole, so the present content is read, one key
      // is changed and all of it is sent back. Sending the changed key alone would drop the users
      // and their levels.
      json content = state(room, "m.room.power_levels");
      content["events"]["m.room.power_levels"] = kModeratorLevel;
      EXPECT_TRUE(run(owner_->send_state(room, "m.room.power_levels", "", content)));
    }
    sync_all();
    return {space, *channel};
  }
  void sync_all() {
    sync(owner_);
    sync(bob_);
    sync(carol_);
  }
  // Gives null for a member without an entry of their own, which keeps "no explicit level" apart
  // from an explicit 0.
  json level_of(const std::string& room, const std::string& user) {
    return state(room, "m.room.power_levels")["users"].value(user, json());
  }
  // Changes the room only, so a client's store keeps the old level until its next sync. The
  // assertion leaves just this helper when it fails: the calling test is marked failed but goes
  // on.
  void set_level(const std::string& room, const std::string& user, std::int64_t level) {
    json content = state(room, "m.room.power_levels");
    content["users"][user] = level;
    ASSERT_TRUE(run(owner_->send_state(room, "m.room.power_levels", "", content)));
  }
};

TEST_F(Timeouts, AModeratorSilencesAMemberEverywhereAndTheOwnerLiftsIt) {
  const auto [space, channel] = server_with_channel();
  // The level is set in the space alone. The channel has no entry for carol, yet the lift below
  // leaves 20 there too, since the one recorded level goes to every room.
  set_level(space, carol_id(), 20);
  sync(bob_);
  std::optional<std::string> reason = "flood";
  auto silenced = run(timeout_member(env_of(bob_), space, carol_id(), 10, reason));
  ASSERT_TRUE(silenced) << silenced.error().chain_text();
  EXPECT_EQ(level_of(space, carol_id()), kTimedOutLevel);
  EXPECT_EQ(level_of(channel, carol_id()), kTimedOutLevel);
  // The whole object is compared, so a missing or extra field fails as well; `prev` is the 20
  // carol held before the drop to -1.
  EXPECT_EQ(state(space, kTimeoutType, "u:" + carol_id()),
            (json{{"until", kStartMs + 600'000}, {"by", bob_id()}, {"reason", "flood"}, {"prev", 20}}));
  auto refused = run(carol_->send_event(channel, "m.room.message", {{"msgtype", "m.text"}, {"body", "x"}}));
  EXPECT_FALSE(refused) << "a timed-out member cannot post";

  auto upward = run(timeout_member(env_of(bob_), space, *owner_->user_id(), 10, std::nullopt));
  ASSERT_FALSE(upward);
  EXPECT_EQ(upward.error().chain_text(),
            "code:timeout_forbidden: Нельзя дать тайм-аут тому, у кого роль не ниже вашей");
  // Bob's level is not below his own, so an equal level is refused just as a higher one is.
  auto self = run(timeout_member(env_of(bob_), space, bob_id(), 10, std::nullopt));
  EXPECT_FALSE(self);

  // Bob wrote the record and the lowered levels, so the owner's client has to fetch them before it
  // lifts.
  sync(owner_);
  ASSERT_TRUE(run(lift_timeout(env(), space, carol_id())));
  EXPECT_EQ(level_of(space, carol_id()), 20);
  EXPECT_EQ(level_of(channel, carol_id()), 20);
  EXPECT_EQ(state(space, kTimeoutType, "u:" + carol_id()), json::object());
}

TEST_F(Timeouts, AMemberInAVoiceChannelsCallIsToldToLeaveIt) {
  const std::string space = make_space(kModeratorLevel);
  auto voice = run(create_channel_room(env(), {.space_id = space, .name = "lounge", .voice = true}));
  ASSERT_TRUE(voice);
  ASSERT_TRUE(run(carol_->join(*voice)));
  const auto carol_device = carol_->session()->device_id;
  // This state event is what puts carol's device in the call; without it she would only be a
  // joined member of the channel, with no call to leave.
  const json membership = {
      {"application", "m.call"},        {"call_id", ""},          {"scope", "m.room"},
      {"device_id", carol_device},      {"created_ts", kStartMs}, {"focus_active", {{"type", "livekit"}}},
      {"foci_preferred", json::array()}};
  ASSERT_TRUE(run(carol_->send_state(*voice, std::string(rooms::kCallMemberType),
                                     rooms::call_member_state_key(carol_id(), carol_device), membership)));
  sync(owner_);

  ASSERT_TRUE(run(timeout_member(env(), space, carol_id(), 5, std::nullopt)));
  auto page = run(owner_->messages(*voice, std::nullopt, "b", 10));
  ASSERT_TRUE(page);
  const auto& chunk = (*page)["chunk"];
  // The page runs backwards from the newest event and holds ten, so the order has to be among the
  // room's last ten events to be found.
  const auto order =
      std::ranges::find_if(chunk, [](const json& e) { return e["type"] == "org.zorv.brelk.voice_kick"; });
  ASSERT_NE(order, chunk.end());
  EXPECT_EQ((*order)["content"]["user"], carol_id());
  // An order without `to` means leaving the call altogether, which the record below calls
  // "disconnect" and not "move".
  EXPECT_FALSE((*order)["content"].contains("to"));
  EXPECT_EQ(state(*voice, "org.zorv.brelk.voice_mod", "u:" + carol_id())["action"], "disconnect");
  EXPECT_EQ(level_of(*voice, carol_id()), kTimedOutLevel);
}

TEST_F(Timeouts, ASecondLiftOfTheSameTimeoutKeepsTheRestoredLevel) {
  const auto [space, channel] = server_with_channel();
  set_level(space, carol_id(), 40);
  set_level(channel, carol_id(), 40);
  sync_all();
  // Zero minutes is accepted and still leaves a record that the lift can act on.
  ASSERT_TRUE(run(timeout_member(env(), space, carol_id(), 0, std::nullopt)));
  sync_all();
  // The owner set this time-out and bob lifts it: the one who lifts need not be the one who set
  // it.
  auto lifted = run(lift_timeout(env_of(bob_), space, carol_id()));
  ASSERT_TRUE(lifted) << lifted.error().chain_text();
  sync_all();
  // The emptied record is no time-out: the second lift says so and changes nothing.
  auto again = run(lift_timeout(env(), space, carol_id()));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().chain_text(), "no time-out to lift for " + carol_id());
  EXPECT_EQ(level_of(space, carol_id()), 40);
  EXPECT_EQ(level_of(channel, carol_id()), 40);

  // A member never timed out keeps an explicit level, and the lift is refused.
  set_level(space, bob_id(), 60);
  sync_all();
  EXPECT_FALSE(run(lift_timeout(env(), space, bob_id())));
  EXPECT_EQ(level_of(space, bob_id()), 60);
}

TEST_F(Timeouts, ATimeoutSetByAModeratorWhoWasDemotedOrLeftIsLiftedEverywhere) {
  struct Case {
    std::string name;
    // Both cases end with bob at level 0; this one also takes him out of the space first.
    bool leaves;
  };
  for (const Case& c : {Case{"demoted", false}, Case{"left", true}}) {
    const auto [space, channel] = server_with_channel();
    set_level(space, carol_id(), 20);
    set_level(channel, carol_id(), 20);
    sync(bob_);
    ASSERT_TRUE(run(timeout_member(env_of(bob_), space, carol_id(), 10, std::nullopt))) << c.name;
    if (c.leaves) {
      ASSERT_TRUE(run(bob_->leave(space))) << c.name;
    }
    // The demotion comes after the record was written. Bob stood above carol's 20 at that time,
    // and that is the level the record is judged by, so his 0 of today does not stop the 20 from
    // coming back.
    set_level(space, bob_id(), 0);
    sync_all();

    auto lifted = run(lift_timeout(env(), space, carol_id()));
    ASSERT_TRUE(lifted) << c.name << ": " << lifted.error().chain_text();
    EXPECT_EQ(level_of(space, carol_id()), 20) << c.name;
    EXPECT_EQ(level_of(channel, carol_id()), 20) << c.name;
    EXPECT_EQ(state(space, kTimeoutType, "u:" + carol_id()), json::object()) << c.name;
  }
}

TEST_F(Timeouts, AForgedRecordRaisesNobody) {
  const auto [space, channel] = server_with_channel();
  set_level(space, carol_id(), kTimedOutLevel);
  sync_all();
  struct Case {
    std::string name;
    std::string member;
    json content;
    // Held as json so that it compares directly with level_of, which may give null.
    json level_after;
    bool lifted;  // else refused, with the record left as it is
  };
  // Bob writes each of these. In the first, `prev` 100 is cut to the 50 he held when writing. In
  // the second, `by` differs from the sender, so carol stays at -1 and the record is emptied. In
  // the third, `until` is a string, so there is no time-out to lift: the call is refused and the
  // record stays as written.
  const std::vector<Case> cases = {
      {"own record, prev above the writer",
       bob_id(),
       {{"until", 1}, {"by", bob_id()}, {"prev", 100}},
       50,
       true},
      {"by names someone else",
       carol_id(),
       {{"until", 1}, {"by", *owner_->user_id()}, {"prev", 100}},
       -1,
       true},
      {"no integer until", carol_id(), {{"until", "1"}, {"by", bob_id()}, {"prev", 100}}, -1, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(run(bob_->send_state(space, kTimeoutType, "u:" + c.member, c.content))) << c.name;
    sync(owner_);
    auto lifted = run(lift_timeout(env(), space, c.member));
    EXPECT_EQ(lifted.has_value(), c.lifted) << c.name;
    EXPECT_EQ(level_of(space, c.member), c.level_after) << c.name;
    EXPECT_EQ(state(space, kTimeoutType, "u:" + c.member), c.lifted ? json::object() : c.content) << c.name;
  }

  // A writer below the power-levels level is not believed, whatever the record says.
  json content = state(space, "m.room.power_levels");
  // Lets carol write the record type even at -1, while changing power levels still needs the
  // moderator level. The record is thus a valid event whose `by` matches its sender, and only her
  // level at the time speaks against it.
  content["events"][kTimeoutType] = kTimedOutLevel;
  ASSERT_TRUE(run(owner_->send_state(space, "m.room.power_levels", "", content)));
  sync(carol_);
  const json forged = {{"until", 1}, {"by", carol_id()}, {"prev", 100}};
  ASSERT_TRUE(run(carol_->send_state(space, kTimeoutType, "u:" + carol_id(), forged)));
  sync(owner_);
  // Lifting it only empties it: the time-out it showed ends and no level moves.
  ASSERT_TRUE(run(lift_timeout(env(), space, carol_id())));
  EXPECT_EQ(level_of(space, carol_id()), -1);
  // Still null: a lift that only empties the record adds no entry for her in the channel either.
  EXPECT_EQ(level_of(channel, carol_id()), json());
  EXPECT_EQ(state(space, kTimeoutType, "u:" + carol_id()), json::object());
}

}  // namespace
}  // namespace brelk::servers
