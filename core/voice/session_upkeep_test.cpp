// The session's repair of community rooms against the homeserver double.
#include "core/voice/session_upkeep.h"

#include <gtest/gtest.h>

#include "core/servers/test_server_world.h"

namespace brelk::voice {
namespace {

using nlohmann::json;

// The room id as it stands in a request's path.
std::string path_of(std::string room) {
  // Percent-encodes the two characters, so "!abc:localhost" becomes "%21abc%3Alocalhost". Each
  // search resumes at the replaced position, which ends because neither replacement contains the
  // character being searched for.
  for (auto [from, to] : {std::pair{"!", "%21"}, std::pair{":", "%3A"}}) {
    for (auto at = room.find(from); at != std::string::npos; at = room.find(from, at)) {
      room.replace(at, 1, to);
    }
  }
  return room;
}

// Adds to the server world the steps these tests share: shaping a room's state, running one half
// of a server's repair, and finding writes in the request log. The repair plans from a client's
// local store, so a test syncs the client after changing state and before repairing.
class SessionUpkeepTest : public servers::testing::ServerWorld {
 protected:
  // The place of the first write of the room's levels among the requests of `log` from `from` on.
  static std::size_t levels_written_at(const std::vector<std::string>& log, std::size_t from,
                                       const std::string& room) {
    // Matches the encoded room id together with the event type, so writes to other rooms or of
    // other events are passed over, and the PUT check passes over reads of the same path. With no
    // match the result is the log's size, after the failure is recorded.
    const std::string path = path_of(room) + "/state/m.room.power_levels";
    for (std::size_t at = from; at < log.size(); ++at) {
      if (log[at].starts_with("PUT") && log[at].find(path) != std::string::npos) {
        return at;
      }
    }
    ADD_FAILURE() << "no levels written for " << room;
    return log.size();
  }
  void put(const std::string& room, const std::string& type, json content) {
    // A fatal assertion in a helper leaves the helper alone; the calling test goes on with the
    // failure recorded.
    ASSERT_TRUE(run(owner_->send_state(room, type, "", std::move(content))));
  }
  // The space's levels with `events` entries replaced.
  void set_event_levels(const std::string& room, json events) {
    // A state event's content is replaced as a whole, so the current levels are read, edited and
    // written back. Sending just the new entries would drop the users and the other levels.
    json levels = state(room, "m.room.power_levels");
    for (auto& [key, value] : events.items()) {
      levels["events"][key] = value;
    }
    put(room, "m.room.power_levels", levels);
  }
  // A channel of `space` whose m.room.power_levels level is `level`; empty when it could not be made.
  std::string add_channel(const std::string& space, std::int64_t level) {
    // The owner makes an ordinary room, sets its level, and then names it as a child in the
    // space's state. The child event carries a `via` list because Matrix ignores children without
    // one.
    auto channel = run(owner_->create_room(json::object()));
    if (!channel) {
      ADD_FAILURE() << "no channel";
      return {};
    }
    set_event_levels(*channel, {{"m.room.power_levels", level}});
    EXPECT_TRUE(
        run(owner_->send_state(space, "m.space.child", *channel, {{"via", json::array({"localhost"})}})));
    return *channel;
  }
  // One part of the server's own repair, as the session plans and writes it: the invite-link level (with
  // its join rule) or the moderators' level.
  enum class Part { link_level, moderators };
  Result<ServerRepaired> repair_part(const std::shared_ptr<matrix::Client>& who, const std::string& space,
                                     Part part) {
    // Plans from this client's own store, so what the repair does depends on what that client has
    // synced and on its user's level.
    auto store = servers::local_state(*who);
    if (!store) {
      return fail("no local store");
    }
    ServerRepair repair = plan_server_repair(*store, space, *who->user_id());
    // Taking one half out of the plan makes repair_server skip it. When the other half is not
    // needed either, it returns before any request.
    if (part == Part::link_level) {
      repair.raise_moderators = false;
    } else {
      repair.link_level.reset();
      // The join rule has to go together with the link level: repair_server writes a `knock_rule`
      // that is set, whether or not a link level is.
      repair.knock_rule.reset();
    }
    return run(repair_server(env_of(who), std::move(repair)));
  }
  Result<bool> sync_invite_link_level(const std::string& space) {
    auto repaired = repair_part(owner_, space, Part::link_level);
    if (!repaired) {
      return std::unexpected(repaired.error());
    }
    return repaired->link_level;
  }
  // The moderators' level of the server, then of its channels: true when a room was written.
  Result<bool> ensure_mod_power(const std::shared_ptr<matrix::Client>& who, const std::string& space) {
    // The same order as the session's pass. Both steps run before the results are joined, so a
    // changed server does not keep its channels from being repaired.
    auto server = repair_part(who, space, Part::moderators);
    if (!server) {
      return std::unexpected(server.error());
    }
    auto channels = run(ensure_channels_mod_power(env_of(who), space));
    if (!channels) {
      return channels;
    }
    return server->moderators || *channels;
  }
};

TEST_F(SessionUpkeepTest, AServerWithoutALinkLevelGetsItsInviteLevelAndKnocksKeepingItsAllowList) {
  const std::string space = make_space();
  json levels = state(space, "m.room.power_levels");
  // An invite level of 20 stands apart from the 0 the other tests end with, so the copied link
  // level can be traced to this room's own setting.
  levels["invite"] = 20;
  levels["events"].erase("org.zorv.brelk.invite_link");
  put(space, "m.room.power_levels", levels);
  // The `allow` entry points at another room; a repair that built a new join rule instead of
  // editing the stored one would lose it.
  const json allow = json::array({{{"type", "m.room_membership"}, {"room_id", "!other:localhost"}}});
  put(space, "m.room.join_rules", {{"join_rule", "restricted"}, {"allow", allow}});
  sync(owner_);

  auto synced = sync_invite_link_level(space);
  ASSERT_TRUE(synced) << synced.error().chain_text();
  EXPECT_TRUE(*synced);
  EXPECT_EQ(state(space, "m.room.power_levels")["events"]["org.zorv.brelk.invite_link"], 20);
  // The whole content is compared, so a lost `allow` list or an extra member would fail as well as
  // a wrong rule.
  EXPECT_EQ(state(space, "m.room.join_rules"), (json{{"join_rule", "knock"}, {"allow", allow}}));
}

TEST_F(SessionUpkeepTest, ALevelAlreadyThereOrAPublicRuleIsLeftAlone) {
  const std::string space = make_space();
  // With a link level present the plan never gets to the join rule, so "invite" stays although it
  // would otherwise turn into "knock".
  set_event_levels(space, {{"org.zorv.brelk.invite_link", 75}});
  put(space, "m.room.join_rules", {{"join_rule", "invite"}});
  sync(owner_);
  EXPECT_FALSE(sync_invite_link_level(space).value());
  EXPECT_EQ(state(space, "m.room.join_rules")["join_rule"], "invite");

  const std::string open = make_space();
  json levels = state(open, "m.room.power_levels");
  levels["events"].erase("org.zorv.brelk.invite_link");
  put(open, "m.room.power_levels", levels);
  put(open, "m.room.join_rules", {{"join_rule", "public"}});
  sync(owner_);
  // Here the level is missing but the rule is already open: the level is written, and "public" is
  // kept because the plan leaves it out of `knock_rule`.
  EXPECT_TRUE(sync_invite_link_level(open).value());
  EXPECT_EQ(state(open, "m.room.join_rules")["join_rule"], "public");
  EXPECT_EQ(state(open, "m.room.power_levels")["events"]["org.zorv.brelk.invite_link"], 0);
}

TEST_F(SessionUpkeepTest, ModeratorsGetThePowerLevelsEventOnlyWhereTheUserMayGiveIt) {
  const std::string space = make_space(50);
  // At 100 the event is above the moderators' 50, so there is something to repair, but Bob's 50 is
  // below the 100 needed to change it.
  set_event_levels(space, {{"m.room.power_levels", 100}});
  sync(owner_);
  // Each client plans from its own store, so both have to see the new level before they are tried.
  sync(bob_);
  // Bob at 50 may not change it: nothing is fetched or written for him.
  const auto before = requests("PUT");
  EXPECT_FALSE(ensure_mod_power(bob_, space).value());
  EXPECT_EQ(requests("PUT"), before);

  EXPECT_TRUE(ensure_mod_power(owner_, space).value());
  EXPECT_EQ(state(space, "m.room.power_levels")["events"]["m.room.power_levels"], 50);
  // Puts the written 50 into the owner's store; the plan then finds 50 not above 50 and asks for
  // no edit.
  sync(owner_);
  // At 50 already: left as it is.
  EXPECT_FALSE(ensure_mod_power(owner_, space).value());
}

TEST_F(SessionUpkeepTest, TheRoomsToRaiseComeFromTheLocalStateAloneAndEachCostsOneFetchAndOneWrite) {
  const std::string space = make_space(50);
  set_event_levels(space, {{"m.room.power_levels", 100}});
  std::vector<std::string> channels;
  // One level far above the moderators' 50, one exactly on it and one between, so the boundary
  // itself is tried: 50 needs no raise, 75 does.
  for (const std::int64_t level : {100, 50, 75}) {
    channels.push_back(add_channel(space, level));
  }
  sync(owner_);
  sync(bob_);
  // The space stands in this list to try the choice itself; ensure_channels_mod_power takes the
  // space out of its own list, since the server's repair covers it.
  const std::vector<std::string> rooms = {channels[0], channels[1], channels[2], space};

  const auto before = server_.request_log().size();
  struct Case {
    std::shared_ptr<matrix::Client> who;
    std::vector<std::string> raised;
  };
  // Bob at 50 may give none of the levels above 50; the owner raises all but the room at 50.
  for (const Case& c : {Case{bob_, {}}, Case{owner_, {channels[0], channels[2], space}}}) {
    auto store = servers::local_state(*c.who);
    ASSERT_TRUE(store);
    std::vector<std::string> raised;
    for (const RaisedRoom& room : rooms_to_raise_mod_power(*store, rooms, *c.who->user_id())) {
      raised.push_back(room.room);
    }
    // Vectors are compared, so the order of `rooms` has to be kept too.
    EXPECT_EQ(raised, c.raised);
  }
  EXPECT_EQ(server_.request_log().size(), before);  // no request: the choice waits for no answer

  const auto fetches = requests("GET /_matrix/client/v3/rooms/");
  const auto writes = requests("PUT /_matrix/client/v3/rooms/");
  // Plans anew from the same stores: the space and the channels at 100 and 75 are fetched and
  // written, and the channel at 50 costs neither.
  auto changed = ensure_mod_power(owner_, space);
  ASSERT_TRUE(changed) << changed.error().chain_text();
  EXPECT_TRUE(*changed);
  for (const std::string& room : rooms) {
    EXPECT_EQ(state(room, "m.room.power_levels")["events"]["m.room.power_levels"], 50) << room;
  }
  // The channel list, then one fetch and one write of the levels of each of the three rooms to raise.
  EXPECT_EQ(requests("PUT /_matrix/client/v3/rooms/") - writes, 3U);
  // The fourth read leaves room for the channel list. Reading the levels of the three rooms a
  // second time would make at least six.
  EXPECT_LE(requests("GET /_matrix/client/v3/rooms/") - fetches, 3U + 1U);
}

TEST_F(SessionUpkeepTest, AChannelWhoseWriteIsRefusedIsNotCountedAsChanged) {
  const std::string space = make_space();
  // With the space already at 50 its own repair has nothing to do, so the returned flag can come
  // from the channel alone.
  set_event_levels(space, {{"m.room.power_levels", 50}});
  const std::string channel = add_channel(space, 100);
  ASSERT_FALSE(channel.empty());
  sync(owner_);
  // The channel's levels are fetched as they are; the write that follows is refused.
  const std::string levels_path = path_of(channel) + "/state/m.room.power_levels";
  // Two faults in turn: the first lets the fetch through and, once that is handled, sets up the
  // 403 that meets the write. A 403 set from the start would hit the fetch, and the refused write
  // would never be tried.
  server_.add_fault({.kind = homeserver::Fault::Kind::latency,
                     .path_contains = levels_path,
                     .handled = [this, levels_path] {
                       server_.add_fault(
                           {.path_contains = levels_path, .status = 403, .errcode = "M_FORBIDDEN"});
                     }});

  // A failed channel is logged and passed over, so the call as a whole succeeds and answers false.
  auto changed = ensure_mod_power(owner_, space);
  ASSERT_TRUE(changed) << changed.error().chain_text();
  EXPECT_FALSE(*changed);
  EXPECT_EQ(state(channel, "m.room.power_levels")["events"]["m.room.power_levels"], 100);
}

TEST_F(SessionUpkeepTest, EveryServersOwnLevelsAreWrittenBeforeAnyChannelsLevels) {
  std::vector<std::string> spaces, channels;
  // Two servers with a channel each: going through them one by one would write the first channel
  // before the second server, which the order check below catches.
  for (int i = 0; i < 2; ++i) {
    const std::string space = make_space(50);
    set_event_levels(space, {{"m.room.power_levels", 100}});
    spaces.push_back(space);
    channels.push_back(add_channel(space, 100));
  }
  sync(owner_);
  // The setup wrote the same level events, so the search starts after what the log holds now.
  const std::size_t before = server_.request_log().size();
  run(repair_community_rooms(env()));

  const std::vector<std::string> log = server_.request_log();
  const auto written_at = [&](const std::string& room) { return levels_written_at(log, before, room); };
  // The later of the two server writes is the mark, since the pass waits for all server repairs to
  // end before it turns to the channels.
  const std::size_t last_server = std::max(written_at(spaces[0]), written_at(spaces[1]));
  for (const std::string& channel : channels) {
    EXPECT_GT(written_at(channel), last_server) << channel;
    EXPECT_EQ(state(channel, "m.room.power_levels")["events"]["m.room.power_levels"], 50) << channel;
  }
}

TEST_F(SessionUpkeepTest, ServersAreRepairedSideBySide) {
  // The first server's levels come late (its first request for them is the repair's read): a server after
  // it is written meanwhile, not after it.
  make_space(50);
  make_space(50);
  sync(owner_);
  // Takes the order the pass itself uses, so the delayed server is the one whose repair starts
  // first. Repaired in turn, it would also be written first.
  const std::vector<std::string> spaces = joined_spaces(*owner_);
  ASSERT_EQ(spaces.size(), 2U);
  const std::string& slow = spaces[0];
  const std::string& quick = spaces[1];
  const std::string slow_levels = path_of(slow) + "/state/m.room.power_levels";
  server_.add_fault({.kind = homeserver::Fault::Kind::latency,
                     .path_contains = slow_levels,
                     .latency = std::chrono::milliseconds(2000)});
  const std::size_t before = server_.request_log().size();
  run(repair_community_rooms(env()));

  const std::vector<std::string> log = server_.request_log();
  const auto written_at = [&](const std::string& room) { return levels_written_at(log, before, room); };
  EXPECT_LT(written_at(quick), written_at(slow));
  // The delay changes the order and nothing else: both servers end with the link level and the
  // knock rule.
  for (const std::string& space : {slow, quick}) {
    EXPECT_EQ(state(space, "m.room.power_levels")["events"]["org.zorv.brelk.invite_link"], 0) << space;
    EXPECT_EQ(state(space, "m.room.join_rules")["join_rule"], "knock") << space;
  }
}

TEST_F(SessionUpkeepTest, AServersInviteLinkAndModeratorLevelsGoOutAsOneWrite) {
  const std::string space = make_space(50);
  set_event_levels(space, {{"m.room.power_levels", 100}});
  sync(owner_);
  // Counts the writes of this one room's levels; the join rule is another event with a write of
  // its own and stays out of the count.
  const std::string writes_of_levels =
      "PUT /_matrix/client/v3/rooms/" + path_of(space) + "/state/m.room.power_levels";
  const std::size_t before = requests(writes_of_levels);
  run(repair_community_rooms(env()));
  // Both edits are made on one fetched copy of the levels before it is put, hence one write
  // instead of two.
  EXPECT_EQ(requests(writes_of_levels) - before, 1U);
  const json levels = state(space, "m.room.power_levels");
  EXPECT_EQ(levels["events"]["m.room.power_levels"], 50);
  // Matrix takes a missing `invite` level as 0, so the fallback is the level the repair would have
  // copied.
  EXPECT_EQ(levels["events"]["org.zorv.brelk.invite_link"], levels.value("invite", 0));
  EXPECT_EQ(state(space, "m.room.join_rules")["join_rule"], "knock");
}

TEST_F(SessionUpkeepTest, RoomsAreSortedByTheirCreateType) {
  const std::string space = make_space();
  auto voice = run(owner_->create_room(json{{"creation_content", {{"type", "org.zorv.brelk.voice"}}}}));
  auto text = run(owner_->create_room(json::object()));
  ASSERT_TRUE(voice && text);
  // The sorting reads the rooms' create events from the local store, which holds them after a
  // sync.
  sync(owner_);
  // Whole lists are compared, so the room without a type must turn up in neither of them.
  EXPECT_EQ(joined_spaces(*owner_), std::vector<std::string>{space});
  EXPECT_EQ(joined_voice_channels(*owner_), std::vector<std::string>{*voice});
}

}  // namespace
}  // namespace brelk::voice
