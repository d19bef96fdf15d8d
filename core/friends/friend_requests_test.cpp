/*
 * Runs the friend request operations for alice, bob and carol against the homeserver double and
 * checks both sides of each step. Server state shows what was really written, while `relation`
 * shows what a person's own synced view makes of it. Most checks of a view therefore need a
 * `sync_all` after the operation. Counting createRoom requests proves whether a room was reused.
 */
#include "core/friends/friend_requests.h"

#include "core/friends/dm_model.h"
#include "core/friends/dm_rooms.h"
#include "core/friends/test_friends_world.h"

namespace brelk::friends {
namespace {

using nlohmann::json;
using testing::Person;

class FriendRequestsTest : public testing::FriendsWorld {
 protected:
  // Syncs everyone after the call, so the other person's view holds the invitation when the test
  // goes on. It uses EXPECT because gtest's ASSERT macros cannot be used in a function that
  // returns a value; a failure gives an empty room id.
  std::string add(Person& from, const std::string& who) {
    auto added = run(add_friend(env(from), who));
    EXPECT_TRUE(added) << added.error().chain_text();
    sync_all();
    return added ? added->room_id : "";
  }
  // The friend state alice's view gives the room with `partner` (0 none, 1 friends, 2 sent, 3 received).
  std::optional<std::uint8_t> relation(Person& viewer, const Person& partner) {
    // No value means the viewer has no direct record with the partner, which differs from a record
    // whose relation is 0.
    for (const rooms::DmRoomEntry& record : dm_records(env(viewer))) {
      if (record.partner == id(partner)) {
        return record.relation;
      }
    }
    return std::nullopt;
  }
  // The marker event must exist: `value` throws on the null that `state` gives for a missing
  // event. Tests for an absent marker use `is_null` on the state instead.
  bool marker(const std::string& room, const Person& who) {
    return state(room, "org.zorv.brelk.friend", id(who)).value("friend", false);
  }
};

TEST_F(FriendRequestsTest, ARequestSentAndAcceptedMakesFriendsInOneRoom) {
  const std::string room = add(alice_, "bob");
  // The kind is stored twice, in the creation content and in a state event, and both places are
  // checked.
  EXPECT_EQ(state(room, "m.room.create").value("org.zorv.brelk.dm", ""), "friend");
  EXPECT_EQ(state(room, "org.zorv.brelk.dm")["kind"], "friend");
  EXPECT_TRUE(marker(room, alice_));
  EXPECT_EQ(membership(room, bob_), "invite");
  EXPECT_EQ(direct_map(alice_), (json{{id(bob_), {room}}}));
  // One marker gives two views: alice's own true reads as sent, and the same marker seen by bob
  // reads as received.
  EXPECT_EQ(relation(alice_, bob_), 2);
  EXPECT_EQ(relation(bob_, alice_), 3);

  ASSERT_TRUE(run(accept_friend(env(bob_), room)));
  sync_all();
  EXPECT_EQ(membership(room, bob_), "join");
  EXPECT_TRUE(marker(room, bob_));
  EXPECT_EQ(direct_map(bob_), (json{{id(alice_), {room}}}));
  EXPECT_EQ(relation(alice_, bob_), 1);
  EXPECT_EQ(relation(bob_, alice_), 1);

  // Bob is joined by now, so the record is used as it stands and the createRoom count stays at
  // one.
  EXPECT_EQ(add(alice_, "@bob"), room) << "adding a friend again settles on the same room";
  EXPECT_EQ(requests("createRoom"), 1U);
}

TEST_F(FriendRequestsTest, AddingWhoAlreadyAskedAnswersTheirRequest) {
  const std::string room = add(alice_, "bob");
  // Bob's record is a pending invitation, so adding alice goes through `accept_dm_invite`: he
  // joins her room and his marker turns true.
  EXPECT_EQ(add(bob_, id(alice_)), room);
  EXPECT_EQ(relation(alice_, bob_), 1);
  EXPECT_EQ(requests("createRoom"), 1U);
}

TEST_F(FriendRequestsTest, TheOwnNameAndUnknownNamesAreRefused) {
  // The second row shows that extra at signs and surrounding spaces are stripped before the
  // comparison with the user's own id. The other rows fail while the name is being resolved.
  for (const auto& [who, text] :
       std::vector<std::pair<std::string, std::string>>{{"alice", "cannot add yourself"},
                                                        {" @@alice ", "cannot add yourself"},
                                                        {"nobody", "no such user"},
                                                        {"bad name!", "bad user id"}}) {
    auto added = run(add_friend(env(alice_), who));
    ASSERT_FALSE(added) << who;
    EXPECT_EQ(added.error().chain_text(), text) << who;
  }
}

TEST_F(FriendRequestsTest, ADeclinedInvitationIsLeftAndForgottenAndADeclineInAJoinedRoomClearsTheMarker) {
  const std::string room = add(alice_, "carol");
  ASSERT_TRUE(run(decline_friend(env(carol_), room)));
  sync_all();
  EXPECT_EQ(membership(room, carol_), "leave");
  EXPECT_EQ(requests("/forget"), 1U);
  EXPECT_EQ(relation(carol_, alice_), std::nullopt);

  // Alice created the room and is joined, so the same call takes the other branch and changes her
  // marker but not her membership.
  ASSERT_TRUE(run(decline_friend(env(alice_), room)));
  EXPECT_FALSE(marker(room, alice_));
  EXPECT_EQ(membership(room, alice_), "join");
  auto unknown = run(decline_friend(env(alice_), "!nowhere:localhost"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().chain_text(), "unknown room !nowhere:localhost");
}

TEST_F(FriendRequestsTest, ACancelledRequestTakesTheInvitationBackAndLeavesTheRoom) {
  const std::string room = add(alice_, "bob");
  ASSERT_TRUE(run(cancel_friend(env(alice_), room)));
  sync_all();
  EXPECT_FALSE(marker(room, alice_));
  // Bob never joined, so his "leave" can come only from the kick that withdraws the invitation.
  EXPECT_EQ(membership(room, bob_), "leave") << "the pending invitation is withdrawn";
  EXPECT_EQ(membership(room, alice_), "leave");
  EXPECT_EQ(direct_map(alice_), json::object());
  EXPECT_EQ(relation(alice_, bob_), std::nullopt);
}

TEST_F(FriendRequestsTest, ARemovedFriendKeepsTheRoomAndOnlyTheMarkerTurnsFalse) {
  const std::string room = add(alice_, "bob");
  ASSERT_TRUE(run(accept_friend(env(bob_), room)));
  sync_all();
  // One id differs in letter case and the other lacks the leading at sign. Both must fail, because
  // `remove_friend` compares ids exactly.
  for (const std::string& wrong : {std::string("@Bob:localhost"), std::string("bob:localhost")}) {
    auto removed = run(remove_friend(env(alice_), wrong));
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().chain_text(), "no dm with " + wrong);
  }
  ASSERT_TRUE(run(remove_friend(env(alice_), id(bob_))));
  sync_all();
  EXPECT_FALSE(marker(room, alice_));
  EXPECT_TRUE(marker(room, bob_));
  EXPECT_EQ(membership(room, alice_), "join");
  EXPECT_EQ(direct_map(alice_), (json{{id(bob_), {room}}}));
  // Bob's marker is still true here, yet alice must not see a received request right after ending
  // the friendship.
  EXPECT_EQ(relation(alice_, bob_), 0) << "the later own false outweighs bob's true";
}

TEST_F(FriendRequestsTest, AStrangersChatInvitationWithAForgedMarkerStaysAChat) {
  // carol makes a plain chat room whose initial state already says she is alice's friend.
  json request = dm_room_request(id(carol_), id(alice_), "chat", true, 1);
  auto room = run(carol_.client->create_room(std::move(request)));
  ASSERT_TRUE(room);
  sync_all();
  // Alice is invited and the kind is "chat", so she joins, and carol's marker is ignored because
  // it came with the invitation.
  ASSERT_TRUE(run(accept_friend(env(alice_), *room)));
  sync_all();
  EXPECT_EQ(membership(*room, alice_), "join");
  EXPECT_TRUE(state(*room, "org.zorv.brelk.friend", id(alice_)).is_null())
      << "joining a chat writes no marker";
  EXPECT_NE(relation(alice_, carol_), 1);

  // Accepting her request in the joined room is the user's own answer.
  ASSERT_TRUE(run(accept_friend(env(alice_), *room)));
  sync_all();
  EXPECT_EQ(relation(alice_, carol_), 1);
}

TEST_F(FriendRequestsTest, AFriendInvitationFromAStrangerIsAcceptedOnlyByTheUser) {
  const std::string room = add(carol_, "alice");
  // Carol's request must not put a marker in alice's name; it appears only once alice accepts.
  EXPECT_TRUE(state(room, "org.zorv.brelk.friend", id(alice_)).is_null());
  ASSERT_TRUE(run(accept_friend(env(alice_), room)));
  sync_all();
  EXPECT_TRUE(marker(room, alice_));
}

TEST_F(FriendRequestsTest, ABannedPartnerMakesTheAddUseANewRoom) {
  const std::string room = add(alice_, "bob");
  // After the ban the room is passed over both as a record and as an `m.direct` candidate, which
  // leaves creating a new room.
  ASSERT_TRUE(run(alice_.client->ban(room, id(bob_))));
  sync_all();
  const std::string again = add(alice_, "bob");
  EXPECT_NE(again, room);
  EXPECT_EQ(membership(again, bob_), "invite");
}

TEST_F(FriendRequestsTest, APartnerWhoLeftIsInvitedAgain) {
  const std::string room = add(alice_, "bob");
  ASSERT_TRUE(run(accept_friend(env(bob_), room)));
  // Bob's marker stays in the room after he leaves, but his membership is "leave", so alice's add
  // has to invite him again in the same room.
  ASSERT_TRUE(run(bob_.client->leave(room)));
  sync_all();
  EXPECT_EQ(add(alice_, "bob"), room);
  EXPECT_EQ(membership(room, bob_), "invite");
}

}  // namespace
}  // namespace brelk::friends
