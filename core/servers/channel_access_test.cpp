#include "core/servers/channel_access.h"

#include <spdlog/sinks/base_sink.h>

#include <mutex>

#include "base/log/filter.h"
#include "base/log/subscriber.h"
#include "core/servers/channel_create.h"
#include "core/servers/level_sync.h"
#include "core/servers/roles.h"
#include "core/servers/test_server_world.h"

namespace brelk::servers {
namespace {

using testing::json;

// The warnings this area logs, from the first use on.
class ServersLog final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  static ServersLog& get() {
    static std::shared_ptr<ServersLog> sink = [] {
      auto created = std::make_shared<ServersLog>();
      EXPECT_TRUE(log::install_global(std::make_unique<log::Subscriber>(
          log::Filter::parse("off,brelk_core::servers=warn", {}), created)));
      return created;
    }();
    return *sink;
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    text_.append(message.payload.data(), message.payload.size()).append("\n");
  }
  void flush_() override {}

 private:
  std::string text_;
};

class Access : public testing::ServerWorld {
 protected:
  std::string channel(const std::string& space, ChannelRequest request) {
    request.space_id = space;
    auto room = run(create_channel_room(env(), std::move(request)));
    EXPECT_TRUE(room) << room.error().chain_text();
    sync(owner_);
    return room.value_or("");
  }
};

TEST(StoredMinLevel, ClampsAndDefaults) {
  EXPECT_EQ(stored_min_level(std::nullopt), 50);
  EXPECT_EQ(stored_min_level(0), 1);
  EXPECT_EQ(stored_min_level(250), 100);
  EXPECT_EQ(stored_min_level(60), 60);
}

TEST_F(Access, PrivateKicksThoseBelowAndOpenInvitesEveryone) {
  const std::string space = make_space(60);
  const std::string room = channel(space, {.name = "general"});
  ASSERT_TRUE(run(bob_->join(room)));
  ASSERT_TRUE(run(carol_->join(room)));
  sync(owner_);
  ASSERT_TRUE(run(set_channel_access(
      env(), {.space_id = space, .channel_id = room, .is_private = true, .min_level = 60})));
  EXPECT_EQ(state(room, "org.zorv.brelk.channel_access"), (json{{"min_level", 60}, {"private", true}}));
  EXPECT_EQ(state(room, "m.room.power_levels")["invite"], 50);
  EXPECT_EQ(membership(room, bob_id()), "join");
  EXPECT_EQ(membership(room, carol_id()), "leave");

  sync(owner_);
  ASSERT_TRUE(run(set_channel_access(env(), {.space_id = space, .channel_id = room, .is_private = false})));
  EXPECT_EQ(state(room, "org.zorv.brelk.channel_access"), (json{{"private", false}}));
  EXPECT_EQ(state(room, "m.room.power_levels")["invite"], 0);
  EXPECT_EQ(membership(room, carol_id()), "invite");
}

TEST_F(Access, ReadOnlyGoesOnAndOffAndNeverOnAVoiceChannel) {
  const std::string space = make_space();
  const std::string room = channel(space, {.name = "news"});
  ASSERT_TRUE(run(set_channel_access(env(), {.space_id = space, .channel_id = room, .read_only = true})));
  EXPECT_EQ(state(room, "m.room.power_levels")["events_default"], 50);
  sync(owner_);
  const auto writes = requests("/state/m.room.power_levels");
  ASSERT_TRUE(run(set_channel_access(env(), {.space_id = space, .channel_id = room, .read_only = true})));
  EXPECT_EQ(requests("/state/m.room.power_levels"), writes + 1);  // the fetch alone
  ASSERT_TRUE(run(set_channel_access(env(), {.space_id = space, .channel_id = room, .read_only = false})));
  EXPECT_EQ(state(room, "m.room.power_levels")["events_default"], 0);

  const std::string voice = channel(space, {.name = "Voice", .voice = true});
  auto refused = run(set_channel_access(env(), {.space_id = space, .channel_id = voice, .read_only = true}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain_text(), "a voice channel cannot be read-only");
  EXPECT_EQ(state(voice, "m.room.power_levels")["events_default"], 0);
}

TEST_F(Access, UnknownChannelIsReportedBeforeUnknownSpace) {
  auto refused = run(set_channel_access(env(), {.space_id = "!s:localhost", .channel_id = "!c:localhost"}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain_text(), "unknown room !c:localhost");
}

TEST_F(Access, ForumIsAStateEventOfItsOwn) {
  const std::string space = make_space();
  const std::string room = channel(space, {.name = "ideas"});
  ASSERT_TRUE(run(set_channel_forum(env(), room, false)));
  EXPECT_EQ(state(room, "org.zorv.brelk.forum"), (json{{"on", false}}));
}

TEST_F(Access, LevelSyncSkipsPrivateChannelsAndMovesTheSpaceToKnocking) {
  const std::string space = make_space();
  const std::string open = channel(space, {.name = "open"});
  const std::string staff = channel(space, {.name = "staff", .is_private = true});
  ASSERT_TRUE(run(sync_space_channels(env(), space, 50, 100)));
  EXPECT_EQ(state(space, "m.room.power_levels")["invite"], 50);
  EXPECT_EQ(state(space, "m.room.power_levels")["events"]["org.zorv.brelk.invite_link"], 50);
  EXPECT_EQ(state(space, "m.room.power_levels")["events"]["m.space.child"], 100);
  EXPECT_EQ(state(open, "m.room.power_levels")["invite"], 50);
  EXPECT_EQ(state(staff, "m.room.power_levels")["invite"], 50);
  EXPECT_EQ(state(space, "m.room.join_rules")["join_rule"], "knock");
  sync(owner_);
  ASSERT_TRUE(run(sync_space_channels(env(), space, 0, std::nullopt)));
  EXPECT_EQ(state(open, "m.room.power_levels")["invite"], 0);
  EXPECT_EQ(state(staff, "m.room.power_levels")["invite"], 50);
}

TEST_F(Access, AChannelTheLevelSyncCannotChangeIsNamedInAWarning) {
  auto& log = ServersLog::get();
  const std::string space = make_space();
  const std::string stuck = channel(space, {.name = "stuck"});
  const std::string open = channel(space, {.name = "open"});
  server_.add_fault({.kind = homeserver::Fault::Kind::status,
                     .path_contains = matrix::encode_path_segment(stuck) + "/state/m.room.power_levels",
                     .status = 500,
                     .times = -1});
  ASSERT_TRUE(run(sync_space_channels(env(), space, 50, std::nullopt)));
  server_.clear_faults();
  EXPECT_EQ(state(open, "m.room.power_levels")["invite"], 50);
  EXPECT_EQ(state(stuck, "m.room.power_levels")["invite"], 0);
  EXPECT_NE(log.text().find("server levels: channel " + stuck + " kept its levels: "), std::string::npos)
      << log.text();
  EXPECT_EQ(log.text().find("channel " + open), std::string::npos);
}

TEST_F(Access, AMemberRoleReachesEveryRoomAndThePrivateChannels) {
  const std::string space = make_space();
  const std::string staff = channel(space, {.name = "staff", .is_private = true});
  ASSERT_TRUE(run(set_channel_access(
      env(), {.space_id = space, .channel_id = staff, .is_private = true, .min_level = 60})));
  sync(owner_);
  ASSERT_TRUE(run(set_member_role(env(), space, bob_id(), 60)));
  EXPECT_EQ(state(space, "m.room.power_levels")["users"][bob_id()], 60);
  EXPECT_EQ(state(staff, "m.room.power_levels")["users"][bob_id()], 60);
  EXPECT_EQ(membership(staff, bob_id()), "invite");
  sync(owner_);
  ASSERT_TRUE(run(set_member_role(env(), space, bob_id(), 0)));
  EXPECT_FALSE(state(space, "m.room.power_levels")["users"].contains(bob_id()));
  EXPECT_EQ(membership(staff, bob_id()), "leave");
  auto bad = run(set_member_role(env(), space, "bob", 10));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().chain_text(), "bad user id");
}

TEST_F(Access, AMembersLevelIsWrittenInTheSpaceBeforeTheChannels) {
  const std::string space = make_space();
  const std::string room = channel(space, {.name = "general"});
  ASSERT_TRUE(run(set_member_role(env(), space, bob_id(), 60)));
  // The homeserver double numbers its events in the order it accepts them.
  auto position = [&](const std::string& in) {
    const std::string id = server_.with_world([&](homeserver::World& world) {
      return (*world.state_event(in, "m.room.power_levels", ""))["event_id"].get<std::string>();
    });
    return std::stoll(id.substr(3, id.find('_') - 3));
  };
  EXPECT_EQ(state(room, "m.room.power_levels")["users"][bob_id()], 60);
  EXPECT_LT(position(space), position(room));
}

// Bob may change the channel's levels but not the space's: the refusal ends the change before any
// channel is read, so no channel gives a level the server does not.
TEST_F(Access, ASpaceThatRefusesTheLevelLeavesEveryChannelUntouched) {
  const std::string space = make_space();
  const std::string room = channel(space, {.name = "general"});
  join(room, bob_);
  auto levels = run(owner_->get_state(room, "m.room.power_levels", ""));
  ASSERT_TRUE(levels && *levels);
  json content = **levels;
  content["users"][bob_id()] = 100;
  ASSERT_TRUE(run(owner_->send_state(room, "m.room.power_levels", "", content)));
  sync(bob_);
  const std::string channel_levels = matrix::encode_path_segment(room) + "/state/m.room.power_levels";
  const auto before = requests(channel_levels);

  auto refused = run(set_member_role(env_of(bob_), space, carol_id(), 60));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().chain_text().starts_with("m.room.power_levels в " + space + ": "))
      << refused.error().chain_text();
  EXPECT_EQ(requests(channel_levels), before);
  EXPECT_FALSE(state(room, "m.room.power_levels")["users"].contains(carol_id()));
  EXPECT_FALSE(state(space, "m.room.power_levels")["users"].contains(carol_id()));
}

TEST_F(Access, RemovedRolesTakeTheirMembersBackToTheDefault) {
  const std::string space = make_space(70);
  ASSERT_TRUE(run(set_space_roles(env(), space, {{"r0", "Helper", "#fff", 70}, {"r1", " ", "", 30}})));
  EXPECT_EQ(state(space, "org.zorv.brelk.roles"),
            (json{{"list", {{{"color", "#fff"}, {"id", "r0"}, {"level", 70}, {"name", "Helper"}}}}}));
  sync(owner_);
  ASSERT_TRUE(run(set_space_roles(env(), space, {{"r2", "Elder", "", 80}})));
  EXPECT_FALSE(state(space, "m.room.power_levels")["users"].contains(bob_id()));
}

TEST_F(Access, AThirtyFirstRoleIsRefused) {
  const std::string space = make_space();
  std::vector<records::SpaceRole> roles;
  for (std::int64_t level = 1; roles.size() < 30; ++level) {
    if (level != kModeratorLevel) {
      roles.push_back({"r" + std::to_string(level), "Role " + std::to_string(level), "", level});
    }
  }
  ASSERT_TRUE(run(set_space_roles(env(), space, roles)));
  sync(owner_);
  roles.push_back({"r99", "One more", "", 99});
  auto refused = run(set_space_roles(env(), space, roles));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain_text(), "code:roles_full: На сервере уже 30 ролей — удалите какую-нибудь");
  EXPECT_EQ(state(space, "org.zorv.brelk.roles")["list"].size(), 30u);
}

}  // namespace
}  // namespace brelk::servers
