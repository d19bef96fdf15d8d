/*
 * Checks how a friend relation is derived from two markers, and how direct chats, friend requests
 * and invitations end up in the page's record. The first test runs friend_state on a table of
 * cases. The others fill a fake account, cached messages, unread counts and the call table, then
 * call build(), which turns them into JSON and checks it against the page's declared types.
 * Everything has to be written before build(), because it reads the account at that moment.
 */
#include "core/snapshot/dms.h"

#include <gtest/gtest.h>

#include "base/records/shape.h"
#include "core/snapshot/dm_rooms.h"
#include "core/snapshot/fake_account.h"
#include "core/snapshot/page_snapshot.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;
using rooms::FriendMarker;

TEST(FriendState, FromTheTwoMarkersAndThePartnersMembership) {
  struct Case {
    const char* what;
    std::optional<FriendMarker> own;
    std::optional<FriendMarker> partner;
    const char* membership;
    std::uint8_t relation;
    std::uint64_t ts;
  };
  // Relation 1 is friends, 2 is asked by the own user, 3 is asked by the partner, 0 is none.
  // Between an ask and a refusal the newer one decides: an own ask at 5 outlives a refusal at 3
  // but not one at 8. The time is the own marker's, except where the partner's ask stands, which
  // gives 7 over an own refusal at 2.
  const std::vector<Case> cases = {
      {"both", FriendMarker{true, 5}, FriendMarker{true, 9}, "join", 1, 5},
      {"asked, no answer", FriendMarker{true, 5}, std::nullopt, "invite", 2, 5},
      {"asked, partner gone", FriendMarker{true, 5}, std::nullopt, "leave", 0, 5},
      {"asked after a refusal", FriendMarker{true, 5}, FriendMarker{false, 3}, "join", 2, 5},
      {"refused after the ask", FriendMarker{true, 5}, FriendMarker{false, 8}, "join", 0, 5},
      {"asked by the partner", std::nullopt, FriendMarker{true, 7}, "join", 3, 7},
      {"own refusal older", FriendMarker{false, 2}, FriendMarker{true, 7}, "join", 3, 7},
      {"own refusal newer", FriendMarker{false, 9}, FriendMarker{true, 7}, "join", 0, 9},
      {"no markers", std::nullopt, std::nullopt, "join", 0, 0},
  };
  for (const Case& c : cases) {
    const FriendState state = friend_state(c.own, c.partner, c.membership);
    EXPECT_EQ(state.relation, c.relation) << c.what;
    EXPECT_EQ(state.ts, c.ts) << c.what;
  }
}

class DmsTest : public ::testing::Test {
 protected:
  void dm(const std::string& room, const std::string& partner, const char* membership,
          const char* kind = "dm") {
    account_.add_room(room);
    // Replaces the whole create event that add_room made, so that the kind of chat is in its
    // content.
    account_.put_event(room, "m.room.create", "", {{"content", {{"org.zorv.brelk.dm", kind}}}});
    account_.put_state(room, "m.room.member", "@me:x", {{"membership", "join"}});
    account_.put_state(room, "m.room.member", partner, {{"membership", membership}});
  }
  // Puts the event whole because the marker's time belongs at its top level; put_state could only
  // carry over the time of an earlier event.
  void marker(const std::string& room, const std::string& key, bool friendly, std::uint64_t ts) {
    account_.put_event(room, "org.zorv.brelk.friend", key,
                       {{"state_key", key}, {"origin_server_ts", ts}, {"content", {{"friend", friendly}}}});
  }
  json build() {
    Snapshot built;
    // The own id here, the one account_ was made with and the state key of the own membership in
    // dm() have to be the same.
    put_dms_and_friends(state_, *shared_dm_rooms(account_, account_.invites()), calls_, "@me:x", built);
    json record = snapshot_json(built);
    EXPECT_EQ(records::shape_problems<std::vector<page::DmView>>(record["dms"]), std::vector<std::string>{});
    EXPECT_EQ(records::shape_problems<page::FriendsView>(record["friends"]), std::vector<std::string>{});
    return record;
  }

  testing::FakeAccount account_{"@me:x"};
  state::AppState state_;
  rooms::CallMembershipTable calls_;
};

TEST_F(DmsTest, ConversationsNewestFirstWithPreviewsUnreadAndCalls) {
  dm("!a:x", "@ann:x", "join");
  dm("!b:x", "@bob:x", "join");
  dm("!c:x", "@cat:x", "join");
  dm("!pending:x", "@dan:x", "invite", "friend");  // a friend request not taken up yet
  marker("!pending:x", "@me:x", true, 40);
  // The times 100, 300 and 200 order the rooms b, c, a, which differs from the order in which they
  // were added.
  state_.messages["!a:x"].push_back({.id = "$1", .author = "@me:x", .text = "hi", .ts = 100});
  state_.messages["!b:x"].push_back({.id = "$2",
                                     .author = "@bob:x",
                                     .ts = 300,
                                     .file = records::FileMeta{.name = "a.png", .kind = "image"}});
  // This message has both a text and a sticker; the preview expected below is the sticker's label,
  // not the text.
  state_.messages["!c:x"].push_back({.id = "$3",
                                     .author = "@cat:x",
                                     .text = "x",
                                     .ts = 200,
                                     .file = records::FileMeta{.name = "s", .extra = {{"sticker", true}}}});
  state_.unread["!b:x"].count = 4;
  calls_.add_room(
      "!c:x",
      {rooms::CallMember{
          .user_id = "@cat:x", .device_id = "D", .created_ts = 5, .extras = {.camera = true, .joined = 3}}});

  const json record = build();
  const json& dms = record["dms"];
  // Four rooms were set up. The request that is still open counts among the outgoing ones and not
  // as a conversation.
  ASSERT_EQ(dms.size(), 3U);
  EXPECT_EQ(dms[0]["roomId"], "!b:x");
  EXPECT_EQ(dms[0]["last"], "📎 a.png");
  EXPECT_EQ(dms[0]["unread"], 4);
  EXPECT_FALSE(dms[0].contains("mine"));
  EXPECT_EQ(dms[1]["last"], "🏷 Стикер");
  // The call starts at the member's joined value 3, not at created_ts 5, and the camera makes it a
  // video call.
  EXPECT_EQ(dms[1]["call"], (json{{"users", {"@cat:x"}}, {"since", 3}, {"live", false}, {"video", true}}));
  EXPECT_EQ(dms[2]["mine"], true);
  EXPECT_EQ(dms[2]["friend"], "none");
  EXPECT_EQ(dms[2]["peer"], "join");
  EXPECT_EQ(record["friends"]["outgoing"],
            (json{{{"userId", "@dan:x"}, {"roomId", "!pending:x"}, {"ts", 40}}}));
  UserTable users;
  // Partners get a stub even without a conversation in the list, as dan shows.
  add_partner_stubs(users, *shared_dm_rooms(account_, account_.invites()));
  for (const char* user : {"@ann:x", "@bob:x", "@cat:x", "@dan:x"}) {
    EXPECT_TRUE(users.contains(user)) << user;
  }
}

TEST_F(DmsTest, TheTimeIsTheNewestMessagesTimeOfDayAndEmptyWithoutOne) {
  dm("!quiet:x", "@ann:x", "join");
  dm("!talk:x", "@bob:x", "join");
  // 60'000 ms is 00:01, so taking the time from the first message instead of the newest would
  // show.
  state_.messages["!talk:x"].push_back({.id = "$1", .author = "@bob:x", .text = "early", .ts = 60'000});
  state_.messages["!talk:x"].push_back({.id = "$2", .author = "@bob:x", .text = "late", .ts = 90'300'000});
  const json dms = build()["dms"];
  ASSERT_EQ(dms.size(), 2U);
  EXPECT_EQ(dms[0]["roomId"], "!talk:x");
  EXPECT_EQ(dms[0]["time"], "01:05") << "25 hours and 5 minutes: the time of day in UTC";
  EXPECT_EQ(dms[1]["time"], "");
}

TEST_F(DmsTest, OneEntryPerPartnerAndInvitationsAmongIncoming) {
  // The partner has left this room and is joined in the next one, so the next one is the single
  // entry expected.
  dm("!old:x", "@ann:x", "leave");
  dm("!friends:x", "@ann:x", "join");
  marker("!friends:x", "@me:x", true, 10);
  marker("!friends:x", "@ann:x", true, 11);
  // The room is never passed to add_room, so it has state without being joined. Its one event
  // carries no origin_server_ts, and the expected ts is 0.
  account_.pending_invites = {{"!inv:x", std::nullopt, "@eve:x", std::nullopt, false, true}};
  account_.put_event("!inv:x", "m.room.member", "@eve:x",
                     {{"state_key", "@eve:x"}, {"content", {{"membership", "join"}}}});
  const json record = build();
  ASSERT_EQ(record["dms"].size(), 1U);
  EXPECT_EQ(record["dms"][0]["roomId"], "!friends:x");
  EXPECT_EQ(record["friends"]["friends"], (json{{{"userId", "@ann:x"}, {"roomId", "!friends:x"}}}));
  EXPECT_EQ(
      record["friends"]["incoming"],
      (json{{{"userId", "@eve:x"}, {"roomId", "!inv:x"}, {"invite", true}, {"chat", true}, {"ts", 0}}}));
}

}  // namespace
}  // namespace brelk::snapshot
