/*
 * Checks the community keys that servers get from a fake account's state, in the form the page
 * receives them. records_of puts the given records in as the servers' own keys, completes them and
 * returns the merged objects, so the tests see both layers together. It starts from an empty
 * KeptServerRecords on each call, which means the keys are made anew and reuse between builds is
 * not covered here. The time is fixed at kNow, and time-outs are placed around it.
 */
#include "core/snapshot/server_records.h"

#include <gtest/gtest.h>

#include "core/snapshot/fake_account.h"
#include "core/snapshot/snapshot_record.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

constexpr std::uint64_t kNow = 1'000'000;

// The servers' records, as the page reads them.
json records_of(testing::FakeAccount& account, const json& servers,
                std::optional<std::string> link_service = std::string("@links:x")) {
  Snapshot built;
  for (const json& server : servers) {
    built.servers.push_back({.own = server});
  }
  KeptServerRecords kept;
  add_server_records(account, {std::move(link_service), kNow}, built.servers, kept);
  return snapshot_json(built)["servers"];
}

TEST(ServerRecords, OnlyKnownRoomsGetCommunityKeys) {
  testing::FakeAccount account("@me:x");
  account.add_room("!s:x", "m.space", "S");
  // The first three must be passed over: an id that is no room id, a room the account was never
  // given, and an id that is not a string.
  const json servers = {{{"id", "other"}}, {{"id", "!gone:x"}}, {{"id", 5}}, {{"id", "!s:x"}}};
  const json out = records_of(account, servers);
  // Comparing the whole record also shows that no key was added to it.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i], servers[i]) << i;
  }
  EXPECT_TRUE(out[3].contains("levels"));
}

TEST(ServerRecords, ASpaceWithoutPowerLevelsShowsTheDefaultsAndItsCreatorAt100) {
  testing::FakeAccount account("@me:x");
  account.add_room("!s:x", "m.space", "S");
  // An empty topic and an empty avatar address count as none, so "desc" and "avatarMxc" are among
  // the absent keys below.
  account.put_state("!s:x", "m.room.topic", "", {{"topic", ""}});
  account.put_state("!s:x", "m.room.avatar", "", {{"url", ""}});
  const json out = records_of(account, json::array({{{"id", "!s:x"}}}))[0];
  // With no power levels event the creator still has level 100, while the account's own user has 0
  // and gets no role.
  EXPECT_EQ(out["roles"], (json{{"@owner:x", 100}}));
  EXPECT_EQ(out["myLevel"], 0);
  EXPECT_EQ(out["levels"], (json{{"invite", 0},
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
  // The thresholds have defaults of their own: changing the power levels needs 100 here but 50 in
  // "levels" above.
  EXPECT_EQ(out["thresholds"], (json{{"invite", 0},
                                     {"kick", 50},
                                     {"ban", 50},
                                     {"redact", 50},
                                     {"power", 100},
                                     {"channels", 50},
                                     {"pin", 50},
                                     {"mention", 50},
                                     {"voice", 50}}));
  EXPECT_EQ(out["mode"], "open");
  EXPECT_EQ(out["creators"], json::array({"@owner:x"}));
  // Empty lists and missing state leave their keys out rather than giving empty values.
  for (const char* absent :
       {"desc", "avatarMxc", "customRoles", "stickers", "emoji", "sounds", "timeouts", "myTimeout"}) {
    EXPECT_FALSE(out.contains(absent)) << absent;
  }
}

TEST(ServerRecords, ModeFollowsTheJoinRuleThenTheInviteLevel) {
  struct Case {
    json join_rule;
    json invite;
    const char* mode;
  };
  // A public room is a community even with an invite level of 100. The levels 49 and 50 lie on
  // both sides of the limit, a null rule stands for no join rule event, and the text "75" must be
  // read as the number 75 to give "closed".
  const std::vector<Case> cases = {
      {"public", 100, "community"}, {"invite", 50, "closed"},   {"knock", 49, "open"},
      {nullptr, -1, "open"},        {"invite", "75", "closed"},
  };
  for (const Case& c : cases) {
    testing::FakeAccount account("@me:x");
    account.add_room("!s:x", "m.space", "S");
    account.put_state("!s:x", "m.room.power_levels", "", {{"invite", c.invite}, {"users", {{"@me:x", 100}}}});
    if (!c.join_rule.is_null()) {
      account.put_state("!s:x", "m.room.join_rules", "", {{"join_rule", c.join_rule}});
    }
    EXPECT_EQ(records_of(account, json::array({{{"id", "!s:x"}}}))[0]["mode"], c.mode)
        << c.join_rule << c.invite;
  }
}

TEST(ServerRecords, RolesLevelsAssetsAndTimeOuts) {
  testing::FakeAccount account("@me:x");
  account.add_room("!s:x", "m.space", "S");
  account.put_state("!s:x", "m.room.topic", "", {{"topic", "About"}});
  account.put_state("!s:x", "m.room.avatar", "", {{"url", "mxc://x/s"}});
  // The own level of -5 is set outright, so the users_default of 10 does not replace it. The link
  // service has 60 and would show as a role if it were not left out, and @zero:x tests that level
  // 0 is not enough.
  account.put_state("!s:x", "m.room.power_levels", "",
                    {{"users", {{"@me:x", -5}, {"@mod:x", 50}, {"@zero:x", 0}, {"@links:x", 60}}},
                     {"users_default", 10},
                     {"kick", "75"},
                     {"state_default", 40},
                     {"events", {{"m.room.pinned_events", 20}}}});
  // The first two roles share level 20, and only the first of them is kept. The result lists the
  // highest level first and gives a role without a colour an empty one.
  account.put_state("!s:x", "org.zorv.brelk.roles", "",
                    {{"list",
                      {{{"id", "a"}, {"name", "Helper"}, {"level", 20}},
                       {{"id", "b"}, {"name", "Second"}, {"level", 20}},
                       {{"id", "c"}, {"name", "Senior"}, {"color", "#AABBCC"}, {"level", 70}}}}});
  // The sticker's width of 8 comes out as 16, and the name, height and type it lacks are filled
  // in.
  account.put_state("!s:x", "org.zorv.brelk.stickers", "", {{"list", {{{"mxc", "mxc://x/st"}, {"w", 8}}}}});
  // The only entry is not accepted, so the list ends up empty and its key must be missing.
  account.put_state("!s:x", "org.zorv.brelk.emoji", "",
                    {{"list", {{{"name", "Bad"}, {"mxc", "mxc://x/e"}}}}});
  // One millisecond past kNow is still running, and the next one, which ends at kNow itself, is
  // already over.
  account.put_state("!s:x", "org.zorv.brelk.timeout", "u:@mod:x", {{"until", kNow + 1}});
  account.put_state("!s:x", "org.zorv.brelk.timeout", "u:@late:x", {{"until", kNow}});
  // This one would still be running, but its state key lacks the "u:" prefix, so it must not
  // appear.
  account.put_state("!s:x", "org.zorv.brelk.timeout", "@bare:x", {{"until", kNow + 5}});
  // The user's own time-out ended long ago: it is missing from "timeouts" but still given as
  // "myTimeout".
  account.put_state("!s:x", "org.zorv.brelk.timeout", "u:@me:x", {{"until", 5}});

  const json out = records_of(account, json::array({{{"id", "!s:x"}}}))[0];
  EXPECT_EQ(out["desc"], "About");
  EXPECT_EQ(out["avatarMxc"], "mxc://x/s");
  EXPECT_EQ(out["roles"], (json{{"@mod:x", 50}})) << "level 0 and below, and the link service, are left out";
  EXPECT_EQ(out["myLevel"], -5);
  EXPECT_EQ(out["levels"]["kick"], 75);
  EXPECT_EQ(out["levels"]["power"], 40);
  // The state_default of 40 reaches channels, which have no level of their own, but not pins, set
  // to 20, nor power, which stays at 100.
  EXPECT_EQ(out["thresholds"], (json{{"invite", 0},
                                     {"kick", 75},
                                     {"ban", 50},
                                     {"redact", 50},
                                     {"power", 100},
                                     {"channels", 40},
                                     {"pin", 20},
                                     {"mention", 50},
                                     {"voice", 50}}));
  EXPECT_EQ(out["customRoles"], (json{{{"id", "c"}, {"name", "Senior"}, {"color", "#AABBCC"}, {"level", 70}},
                                      {{"id", "a"}, {"name", "Helper"}, {"color", ""}, {"level", 20}}}));
  EXPECT_EQ(out["stickers"],
            (json{{{"name", ""}, {"mxc", "mxc://x/st"}, {"w", 16}, {"h", 256}, {"mime", "image/png"}}}));
  EXPECT_FALSE(out.contains("emoji")) << "no valid emoji: no key";
  EXPECT_EQ(out["timeouts"], (json{{"@mod:x", kNow + 1}}));
  EXPECT_EQ(out["myTimeout"], (json{{"until", 5}, {"reason", ""}}))
      << "an expired own time-out is still shown";
}

}  // namespace
}  // namespace brelk::snapshot
