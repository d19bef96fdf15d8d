/*
 * Runs the group listing and put_groups together against a fake account and checks the finished
 * JSON record. Each test fills the account with rooms and the app state with messages or
 * preferences, then calls the fixture's build(), which lists the groups, writes them into a
 * prepared snapshot and checks the shape of the result. The tests cover titles, sorting,
 * invitations, the group call, message times and the conditions for the notes room.
 */
#include "core/snapshot/groups.h"

#include <gtest/gtest.h>

#include "base/records/shape.h"
#include "core/snapshot/fake_account.h"
#include "core/snapshot/page_snapshot.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

// Holds all inputs as members, so a test can change one of them and build again; state set earlier
// stays in force unless the test replaces it.
class GroupsTest : public ::testing::Test {
 protected:
  // Adds a room that passes as a group. The kind is written into the caller's marker, so extra
  // keys such as `saved` survive beside it.
  testing::FakeRoom& group(const std::string& room, std::vector<std::string> members,
                           json marker = json::object()) {
    testing::FakeRoom& r = account_.add_room(room);
    marker["kind"] = "group";
    account_.put_state(room, "org.zorv.brelk.dm", "", std::move(marker));
    for (const std::string& member : members) {
      r.members.push_back({member});
    }
    return r;
  }
  json build() {
    PictureLookup pictures(state_, backoff_, 0);
    const auto groups = list_group_rooms(account_, account_.invites());
    Snapshot built;
    // The record is seeded with what put_groups only extends or filters: one incoming friend, a
    // voice object, and three invitations. Of these, one is a group in the first test, one is
    // flagged direct and one is neither.
    built.record = {{"friends", {{"incoming", json::array({{{"userId", "@f:x"}}})}}},
                    {"voice", {{"members", {{{"userId", "@me:x"}}}}}},
                    {"invites", json::array({{{"room_id", "!inv:x"}, {"is_direct", false}},
                                             {{"room_id", "!dmish:x"}, {"is_direct", true}},
                                             {{"room_id", "!club:x"}, {"is_direct", false}}})}};
    // GroupInputs keeps bare pointers, so the list, the direct rooms and the call table have to
    // outlive this call.
    put_groups(state_, GroupInputs{&groups, &dm_records_, &calls_, "@me:x"}, users_, built, pictures);
    fetches_ = pictures.take_fetches();
    json record = snapshot_json(built);
    // Each build also checks that the group views fit the page's record type, so a missing or
    // mistyped key shows up in whichever test meets it.
    EXPECT_EQ(records::shape_problems<std::vector<page::GroupView>>(record["groups"]),
              std::vector<std::string>{});
    return record;
  }

  testing::FakeAccount account_{"@me:x"};
  state::AppState state_;
  PictureBackoff backoff_;
  std::vector<rooms::DmRoomEntry> dm_records_;
  rooms::CallMembershipTable calls_;
  UserTable users_ = {{"@b:x", UserEntry{.id = "@b:x", .name = "Bee"}}};
  std::vector<std::string> fetches_;
};

TEST_F(GroupsTest, NamesNotesRoomInvitationsAndTheGroupCall) {
  // Six members besides the user, two more than a title takes.
  group("!four:x", {"@me:x", "@b:x", "@c:x", "@d:x", "@e:x", "@f:x", "@g:x"});
  group("!named:x", {"@me:x", "@b:x"});
  account_.put_state("!named:x", "m.room.name", "", {{"name", "Team"}});
  account_.put_state("!named:x", "m.room.avatar", "", {{"url", "mxc://x/team"}});
  group("!notes:x", {"@me:x"}, {{"saved", true}});
  account_.put_state("!notes:x", "m.room.create", "", json::object(), "@me:x");
  // An invitation, known only from its stripped state.
  account_.pending_invites = {{"!inv:x", std::nullopt, "@b:x", std::nullopt, false, false}};
  // Only state is stored for this room and no member is added, which is why its title is expected
  // to be empty below.
  account_.put_state("!inv:x", "org.zorv.brelk.dm", "", {{"kind", "group"}});
  // This event supplies two values of the expected entry: the sender becomes `userId` and the time
  // 7 becomes `ts`.
  account_.put_event("!inv:x", "m.room.member", "@me:x",
                     {{"sender", "@b:x"},
                      {"state_key", "@me:x"},
                      {"origin_server_ts", 7},
                      {"content", {{"membership", "invite"}}}});
  // The message at 50 dates this group, which is expected first in the list.
  state_.messages["!named:x"].push_back({.id = "$1", .author = "@b:x", .text = "hello", .ts = 50});
  state_.voice_room = "!named:x";
  state_.prefs.lang = "en";

  const json record = build();
  const json& groups = record["groups"];
  ASSERT_EQ(groups.size(), 3U) << groups.dump();
  EXPECT_EQ(groups[0]["roomId"], "!named:x");
  EXPECT_EQ(groups[0]["name"], "Team");
  EXPECT_EQ(groups[0]["named"], true);
  EXPECT_EQ(groups[0]["last"], "hello");
  EXPECT_EQ(groups[0]["lastBy"], "Bee");
  EXPECT_EQ(groups[0]["mine"], false);
  // The avatar's address was handed to the picture lookup, which reports it as still to be
  // fetched.
  EXPECT_EQ(fetches_, (std::vector<std::string>{"mxc://x/team"}));
  // Finds a group by room id, so the checks do not hang on the order of the rooms without
  // messages. An unknown id yields null, which equals no expected name.
  auto named = [&](const std::string& room) {
    for (const json& g : groups) {
      if (g["roomId"] == room) {
        return g;
      }
    }
    return json();
  };
  // The user is skipped, "Bee" comes from the user table, and c, d and e are named by their ids
  // because the table lacks them.
  EXPECT_EQ(named("!four:x")["name"], "Bee, c, d, e") << "four others at most";
  EXPECT_EQ(named("!notes:x")["name"], "Saved Messages");
  EXPECT_EQ(record["voice"]["serverId"], "dm");
  EXPECT_EQ(record["voice"]["group"], "!named:x");
  EXPECT_EQ(record["channels"]["dm"][0]["name"], "Team");
  EXPECT_EQ(record["invites"], (json{{{"room_id", "!club:x"}, {"is_direct", false}}}))
      << "direct and group rooms leave the invitations";
  // The seeded friend stays first and the group invitation follows it.
  EXPECT_EQ(record["friends"]["incoming"].size(), 2U);
  EXPECT_EQ(record["friends"]["incoming"][1],
            (json{{"userId", "@b:x"}, {"roomId", "!inv:x"}, {"invite", true}, {"group", ""}, {"ts", 7}}));
  UserTable users;
  add_member_stubs(users, list_group_rooms(account_, account_.invites()));
  // Starts from an empty table. This member is beyond the four named in the title, so stubs are
  // not limited to the shown names.
  EXPECT_TRUE(users.contains("@g:x")) << "members get stubs";
}

TEST_F(GroupsTest, TheTimeIsTheLastMessagesTimeOfDayAndEmptyWithoutOne) {
  group("!quiet:x", {"@me:x", "@b:x"});
  group("!talk:x", {"@me:x", "@b:x"});
  // Two messages, so the view must take the last: 90,300,000 ms are 25 hours and 5 minutes, which
  // leaves 01:05 on the second day. The first would have given 00:01.
  state_.messages["!talk:x"].push_back({.id = "$1", .author = "@b:x", .text = "early", .ts = 60'000});
  state_.messages["!talk:x"].push_back({.id = "$2", .author = "@me:x", .text = "late", .ts = 90'300'000});
  const json groups = build()["groups"];
  ASSERT_EQ(groups.size(), 2U);
  EXPECT_EQ(groups[0]["roomId"], "!talk:x");
  EXPECT_EQ(groups[0]["time"], "01:05") << "25 hours and 5 minutes: the time of day in UTC";
  EXPECT_EQ(groups[1]["time"], "");
}

TEST_F(GroupsTest, TheNotesRoomIsEnglishOnlyForExactlyEn) {
  group("!notes:x", {"@me:x"}, {{"saved", true}});
  account_.put_state("!notes:x", "m.room.create", "", json::object(), "@me:x");
  // The language is compared as a whole: neither the empty setting nor the regional "en-GB" counts
  // as English.
  for (const auto& [lang, name] : std::vector<std::pair<std::string, std::string>>{
           {"en", "Saved Messages"}, {"ru", "Избранное"}, {"", "Избранное"}, {"en-GB", "Избранное"}}) {
    state_.prefs.lang = lang;
    EXPECT_EQ(build()["groups"][0]["name"], name) << lang;
  }
}

TEST_F(GroupsTest, OnlyARoomTheUserMadeAndHasAloneIsTheNotesRoom) {
  struct Case {
    std::string creator;
    std::vector<std::string> members;
    bool saved;
  };
  // The `saved` marker is set in all four cases, so it alone does not decide. Only the first case
  // has both the user as creator and nobody else as member.
  for (const Case& c : {Case{"@me:x", {"@me:x"}, true}, Case{"@b:x", {"@me:x"}, false},
                        Case{"@b:x", {"@me:x", "@b:x"}, false}, Case{"@me:x", {"@me:x", "@b:x"}, false}}) {
    // A new account per case keeps the previous case's room and members out of this one.
    account_ = testing::FakeAccount{"@me:x"};
    group("!notes:x", c.members, {{"saved", true}});
    account_.put_state("!notes:x", "m.room.create", "", json::object(), c.creator);
    const json groups = build()["groups"];
    ASSERT_EQ(groups.size(), 1U);
    EXPECT_EQ(groups[0]["saved"], c.saved) << c.creator << " with " << c.members.size() << " members";
  }
}

}  // namespace
}  // namespace brelk::snapshot
