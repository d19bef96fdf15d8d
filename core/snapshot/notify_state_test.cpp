/*
 * Tests how notification rules change the page's snapshot and how the room look-ups follow from
 * build to build. The rule tests run a small fixed snapshot through `applied`, which marks
 * channels and direct chats before applying the rules, and then read the finished JSON. The
 * look-up tests call keep_room_lookups directly, repeating it on the same tables to see what is
 * replaced, kept or dropped.
 */
#include "core/snapshot/notify_state.h"

#include <gtest/gtest.h>

#include "core/snapshot/kept_dms.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;
using records::Level;
using records::Rule;

constexpr std::uint64_t kNow = 1'000'000;

// The server starts as unread so that tests can see the flag taken away, and the second group has
// no unread figure, to cover the missing case.
Snapshot lists() {
  Snapshot built;
  built.servers = {ServerEntry{.own = {{"id", "!s:x"}, {"unread", true}}}};
  built.dms = {DmView{.room_id = "!d:x", .unread = 3}};
  built.record = {{"groups", {{{"roomId", "!g:x"}, {"unread", 3}}, {{"roomId", "!g2:x"}}}}};
  built.channels["!s:x"] = {ChannelEntry{.id = "!c:x", .unread_count = 2},
                            ChannelEntry{.id = "voice:!v:x", .voice = true}};
  return built;
}

// The rules applied to the lists, their channels marked first, as the page reads them.
json applied(const NotifyRules& rules, bool mentions_only) {
  Snapshot built = lists();
  state::NotifyRuleTable table;
  table = rules;
  KeptChannelMarks kept;
  // The marks come first because the server's unread flag is derived from its channels. The kept
  // tables are new in each call, so no case sees another's results.
  const ServerMarks marks = mark_channels(built.channels, state::UnreadTable{}, table,
                                          mentions_only ? Level::mentions : Level::all, kNow, kept);
  KeptDms dms;
  built.dms = dms.marked(built.dms, table, kNow);
  apply_notify_rules(built, rules, mentions_only, kNow, marks);
  return snapshot_json(built);
}

TEST(NotifyState, MutedDirectRoomsAndGroupsShowNoUnread) {
  // One millisecond past the current time is the shortest mute that still holds; the two groups
  // are muted without end.
  const NotifyRules rules{{"!d:x", Rule{.muted_until = kNow + 1}},
                          {"!g:x", Rule{.muted_until = records::kMutedForever}},
                          {"!g2:x", Rule{.muted_until = records::kMutedForever}}};
  const json snapshot = applied(rules, true);
  EXPECT_EQ(snapshot["dms"][0]["unread"], 0);
  EXPECT_EQ(snapshot["dms"][0]["muted"], true);
  EXPECT_EQ(snapshot["dms"][0]["mutedUntil"], kNow + 1);
  EXPECT_EQ(snapshot["groups"][0]["mutedUnread"], 3);
  EXPECT_EQ(snapshot["groups"][0]["unread"], 0);
  // The group had no unread figure, so the key is there but null.
  EXPECT_EQ(snapshot["groups"][1]["mutedUnread"], nullptr);
  EXPECT_EQ(snapshot["groups"][1]["mutedUntil"], -1);
  // mentionsOnly does not change the default of direct rooms; channels and servers take it.
  EXPECT_FALSE(snapshot["dms"][0].contains("notifyLevel"));
  EXPECT_EQ(snapshot["channels"]["!s:x"][0]["notifyLevel"], "mentions");
  EXPECT_EQ(snapshot["servers"][0]["notifyLevel"], "mentions");
  // The level "mentions" is no mute: the channel's 2 unread messages still mark the server.
  EXPECT_EQ(snapshot["servers"][0]["unread"], true);
}

TEST(NotifyState, TheLaterOfAServerAndAChannelMuteIsShown) {
  // The server's mute ends at +10 in both rounds. A channel mute to +50 outlasts it and is shown;
  // one to +5 gives way to the server's +10.
  for (auto [channel_until, shown] :
       {std::pair<std::uint64_t, std::uint64_t>{kNow + 50, kNow + 50}, {kNow + 5, kNow + 10}}) {
    const json snapshot = applied(
        {{"!c:x", Rule{.muted_until = channel_until}}, {"!s:x", Rule{.muted_until = kNow + 10}}}, false);
    const json& channel = snapshot["channels"]["!s:x"][0];
    EXPECT_EQ(channel["mutedUntil"], shown);
    EXPECT_FALSE(channel.contains("unread"));
    // The server shows its own end time whatever its channel's is.
    EXPECT_EQ(snapshot["servers"][0]["mutedUntil"], kNow + 10);
    EXPECT_FALSE(snapshot["servers"][0].contains("unread"));
  }
}

TEST(NotifyState, PastMutesAndBareRoomRulesDoNotApply) {
  const json snapshot =
      applied({{"!c:x", Rule{.muted_until = kNow}}, {"!v:x", Rule{.level = Level::nothing}}}, false);
  EXPECT_FALSE(snapshot["channels"]["!s:x"][0].contains("muted"));
  EXPECT_EQ(snapshot["channels"]["!s:x"][0]["unread"], true);
  EXPECT_FALSE(snapshot["channels"]["!s:x"][1].contains("notifyLevel"));  // looked up as "voice:!v:x"
  // The ended mute stays among the listed rules, with no other key beside it.
  EXPECT_EQ(snapshot["notify"]["rules"]["!c:x"], (json{{"mutedUntil", kNow}}));
}

TEST(NotifyState, AChannelLevelOfItsOwnBeatsTheServers) {
  const json snapshot =
      applied({{"!s:x", Rule{.level = Level::nothing}}, {"!c:x", Rule{.level = Level::all}}}, false);
  // The channel's own level is "all", which is written by leaving the key out. The voice channel
  // has no rule and takes "nothing" from the server.
  EXPECT_FALSE(snapshot["channels"]["!s:x"][0].contains("notifyLevel"));
  EXPECT_EQ(snapshot["channels"]["!s:x"][1]["notifyLevel"], "nothing");
}

TEST(NotifyState, LookupsTakeChannelIdsAndDirectRoomIds) {
  state::RoomParents parents;
  // The stale set has one room, as many as the snapshot has direct chats, so comparing sizes alone
  // would leave it in place.
  std::set<std::string> direct{"!old:x"};
  keep_room_lookups(lists(), parents, direct);
  EXPECT_EQ(parents.size(), 2U);
  ASSERT_NE(parents.find("!c:x"), nullptr);
  EXPECT_EQ(*parents.find("!c:x"), "!s:x");
  EXPECT_EQ(*parents.find("voice:!v:x"), "!s:x");
  EXPECT_EQ(direct, (std::set<std::string>{"!d:x"}));
  // An empty snapshot must clear both look-ups, not leave the last build's rooms in them.
  keep_room_lookups(Snapshot{}, parents, direct);
  EXPECT_EQ(parents.size(), 0U);
  EXPECT_TRUE(direct.empty());
}

// A list kept from the build before is not read again; one that changed is, whatever its size.
TEST(NotifyState, LookupsFollowTheListsThatChanged) {
  state::RoomParents parents;
  std::set<std::string> direct;
  Snapshot built = lists();
  keep_room_lookups(built, parents, direct);
  Snapshot next = lists();
  next.channels["!s:x"] = built.channels["!s:x"];  // the same list, shared
  // Claims a channel the first list also has. "other" sorts after "!s:x", so it takes the channel
  // over.
  next.channels["other"] = {ChannelEntry{.id = "!c:x"}, ChannelEntry{.id = "!o:x"}};
  next.dms.edit().push_back(DmView{.room_id = "!d2:x"});
  keep_room_lookups(next, parents, direct);
  EXPECT_EQ(*parents.find("!c:x"), "other");  // the list whose id sorts last
  EXPECT_EQ(*parents.find("!o:x"), "other");
  EXPECT_EQ(*parents.find("voice:!v:x"), "!s:x");
  EXPECT_EQ(direct, (std::set<std::string>{"!d2:x", "!d:x"}));
  next.channels["!s:x"].edit().pop_back();  // its own copy now: read again
  next.channels.erase("other");
  keep_room_lookups(next, parents, direct);
  // With "other" gone, the channel goes back to the list that had it all along, and the room found
  // only in "other" disappears.
  EXPECT_EQ(*parents.find("!c:x"), "!s:x");
  EXPECT_EQ(parents.find("!o:x"), nullptr);
  EXPECT_EQ(parents.find("voice:!v:x"), nullptr);
}

}  // namespace
}  // namespace brelk::snapshot
