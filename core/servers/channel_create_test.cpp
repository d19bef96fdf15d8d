/*
 * Runs create_channel_room against a test homeserver and checks the levels, links, invitations and
 * refusals that come out of it, then checks channel_power_content alone on hand-written levels.
 * Fixture tests make a space with make_space, whose number turns up as Bob's level, create
 * channels through the `create` helper and read back the resulting state events. Two of the
 * refusal tests compare the number of createRoom requests before and after: equal counts show that
 * the refusal came before any room was made.
 */
#include "core/servers/channel_create.h"

#include "core/servers/test_server_world.h"

namespace brelk::servers {
namespace {

using testing::json;

class ChannelCreation : public testing::ServerWorld {
 protected:
  // Creates the room as `as`, or with the default environment when none is given. The owner's
  // client is synced afterwards even when another user made the request or the creation failed.
  Result<std::string> create(ChannelRequest request, std::shared_ptr<matrix::Client> as = nullptr) {
    auto room = run(create_channel_room(as ? env_of(as) : env(), std::move(request)));
    sync(owner_);
    return room;
  }
};

TEST_F(ChannelCreation, LevelsDeriveFromTheSpaceAndMembersAreInvited) {
  const std::string space = make_space(30);
  auto room = create({.space_id = space, .name = "general"});
  ASSERT_TRUE(room) << room.error().chain_text();
  const json levels = state(*room, "m.room.power_levels");
  // The space's user entries carry over: the owner's 100 and Bob's 30. Carol has no entry, yet she
  // is invited below, because an open channel invites members whatever their level.
  EXPECT_EQ(levels["users"], (json{{"@owner:localhost", 100}, {bob_id(), 30}}));
  EXPECT_EQ(levels["invite"], 0);
  EXPECT_EQ(levels["kick"], 50);
  // Marking the channel deleted takes 50, out of reach for Bob at 30, while voice status at 0 is
  // open to ordinary members.
  EXPECT_EQ(levels["events"]["org.zorv.brelk.deleted"], 50);
  EXPECT_EQ(levels["events"]["org.zorv.brelk.voice_status"], 0);
  // The call membership event gets its own level only in a voice channel, as the next test shows.
  EXPECT_FALSE(levels["events"].contains("org.matrix.msc3401.call.member"));
  EXPECT_EQ(levels["events_default"], 0);
  EXPECT_EQ(state(*room, "m.room.encryption")["algorithm"], "m.megolm.v1.aes-sha2");
  EXPECT_EQ(state(*room, "m.space.parent", space)["via"], json::array({"localhost"}));
  EXPECT_EQ(state(space, "m.space.child", *room), (json{{"via", {"localhost"}}}));
  EXPECT_EQ(membership(*room, bob_id()), "invite");
  EXPECT_EQ(membership(*room, carol_id()), "invite");
}

TEST_F(ChannelCreation, PrivateReadOnlyAndVoiceChannels) {
  const std::string space = make_space(50);
  auto secret = create({.space_id = space, .name = "staff", .is_private = true});
  ASSERT_TRUE(secret) << secret.error().chain_text();
  // The private channel asks for 50 to invite. Bob has exactly 50 and is invited; Carol has no
  // level of her own and ends up with no membership, which reads as an empty string.
  EXPECT_EQ(state(*secret, "m.room.power_levels")["invite"], 50);
  EXPECT_EQ(state(*secret, "org.zorv.brelk.channel_access"), (json{{"private", true}}));
  EXPECT_EQ(membership(*secret, bob_id()), "invite");
  EXPECT_EQ(membership(*secret, carol_id()), "");

  auto news = create({.space_id = space, .name = "news", .read_only = true});
  ASSERT_TRUE(news);
  // Ordinary messages now need 50, which silences members below that level.
  EXPECT_EQ(state(*news, "m.room.power_levels")["events_default"], 50);

  // A read-only voice channel would stop members sending their call's media key.
  auto voice = create({.space_id = space, .name = "Voice", .voice = true, .read_only = true});
  ASSERT_TRUE(voice);
  EXPECT_EQ(state(*voice, "m.room.create")["type"], "org.zorv.brelk.voice");
  const json levels = state(*voice, "m.room.power_levels");
  // A state event without an entry of its own falls back to `state_default`, so the explicit 0 is
  // what lets ordinary members announce themselves in a call.
  EXPECT_EQ(levels["events"]["org.matrix.msc3401.call.member"], 0);
  EXPECT_EQ(levels["events_default"], 0);
}

TEST_F(ChannelCreation, NewerRoomVersionsNameTheOtherCreatorsInstead) {
  const std::string space = make_space(0, "12");
  auto room = create({.space_id = space, .name = "general"});
  ASSERT_TRUE(room) << room.error().chain_text();
  // In room version 12 creators hold their power by having created the room and may not be listed
  // in `users`, so the owner's 100 is absent here. Bob's 0 is not listed either.
  EXPECT_EQ(state(*room, "m.room.power_levels")["users"], json::object());
  EXPECT_FALSE(state(*room, "m.room.create").contains("additional_creators"));
}

TEST_F(ChannelCreation, AMemberWithoutTheRightCreatesNothingAndInvitesNobody) {
  const std::string space = make_space(0);
  // Bob's own store has to know the space, so that the refusal turns on his level of 0 there.
  sync(bob_);
  const auto creates = requests("POST /_matrix/client/v3/createRoom");
  auto room = create({.space_id = space, .name = "mine"}, bob_);
  ASSERT_FALSE(room);
  EXPECT_TRUE(room.error().chain_text().starts_with("link channel to server: M_FORBIDDEN"))
      << room.error().chain_text();
  EXPECT_EQ(requests("POST /_matrix/client/v3/createRoom"), creates);
}

TEST_F(ChannelCreation, AnUnreadableSpaceCreateEventFailsBeforeAnyRoomIsMade) {
  const std::string space = make_space(0);
  // Only reads of the create event fail, so the error below can come from nowhere else.
  server_.add_fault({.kind = homeserver::Fault::Kind::status,
                     .path_contains = "/state/m.room.create",
                     .status = 500,
                     .times = -1});
  const auto creates = requests("POST /_matrix/client/v3/createRoom");
  auto room = create({.space_id = space, .name = "staff", .is_private = true});
  server_.clear_faults();
  ASSERT_FALSE(room);
  EXPECT_TRUE(room.error().chain_text().starts_with("server create event")) << room.error().chain_text();
  EXPECT_EQ(requests("POST /_matrix/client/v3/createRoom"), creates);
}

TEST_F(ChannelCreation, AnUnknownSpaceIsRefused) {
  auto room = create({.space_id = "!nowhere:localhost", .name = "x"});
  ASSERT_FALSE(room);
  EXPECT_EQ(room.error().chain_text(), "unknown room !nowhere:localhost");
}

TEST(ChannelPowerContent, CopiesTheModerationLevelsAndAddsTheProgramsEvents) {
  const json space = {{"invite", "50"}, {"kick", 40}, {"ban", 1.5}, {"events", {{"m.room.name", 10}}}};
  const json levels = channel_power_content(space, 60, {{"@a:x", 30}});
  // The string "50" is read as 50 and the integer 40 is kept, but 1.5 is no whole level and
  // becomes 50, as does the absent `redact`. `state_default` is the argument 60, not a value from
  // the space, and the space's own entry for m.room.name is not carried over.
  EXPECT_EQ(levels, (json{{"users", {{"@a:x", 30}}},
                          {"invite", 50},
                          {"kick", 40},
                          {"ban", 50},
                          {"redact", 50},
                          {"state_default", 60},
                          {"events",
                           {{"org.zorv.brelk.voice_mute", 50},
                            {"org.zorv.brelk.deleted", 50},
                            {"org.zorv.brelk.voice_status", 0}}}}));
}

}  // namespace
}  // namespace brelk::servers
