/*
 * Runs the conversation functions as alice, bob and carol in the shared test world, and checks the
 * returned room ids as well as the state left in the rooms. The functions under test read local
 * stores, so the tests sync between steps where one person has to see what another did. Refusals
 * are compared by their full error text, which makes that wording part of the expected behaviour.
 */
#include "core/friends/conversations.h"

#include "core/friends/dm_rooms.h"
#include "core/friends/friend_requests.h"
#include "core/friends/test_friends_world.h"

namespace brelk::friends {
namespace {

using nlohmann::json;
using testing::Person;

class ConversationsTest : public testing::FriendsWorld {
 protected:
  // Syncs after the call whether it succeeded or not, so the next open by anyone starts from the
  // current rooms.
  Result<std::string> open(Person& from, const std::string& who) {
    auto opened = run(open_dm(env(from), who));
    sync_all();
    return opened;
  }
};

TEST_F(ConversationsTest, OpeningADmReusesTheRoomAndRefusesWhileARequestIsOpen) {
  auto chat = open(alice_, "bob");
  ASSERT_TRUE(chat) << chat.error().chain_text();
  EXPECT_EQ(state(*chat, "m.room.create").value("org.zorv.brelk.dm", ""), "chat");
  EXPECT_TRUE(state(*chat, "org.zorv.brelk.friend", id(alice_)).is_null()) << "a chat carries no marker";
  EXPECT_EQ(state(*chat, "m.room.encryption")["algorithm"], "m.megolm.v1.aes-sha2");
  EXPECT_EQ(open(alice_, "@bob:localhost").value_or(""), *chat) << "the same room again";
  // Bob has only alice's invitation, so this takes the accepting branch of open_dm, and the
  // membership checked next must have become "join".
  EXPECT_EQ(open(bob_, "alice").value_or(""), *chat) << "bob's invitation is taken up";
  EXPECT_EQ(membership(*chat, bob_), "join");

  auto request = run(add_friend(env(alice_), "carol"));
  ASSERT_TRUE(request);
  sync_all();
  // The first two cases look at one friend room from both sides: alice made the request and carol
  // has yet to answer it. The third is refused before any record is read.
  for (auto [from, who, text] : std::vector<std::tuple<Person*, std::string, std::string>>{
           {&alice_, "carol", "friend request pending"},
           {&carol_, "alice", "friend request incoming"},
           {&alice_, "alice", "cannot message yourself"}}) {
    auto refused = open(*from, who);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().chain_text(), text);
  }
}

TEST_F(ConversationsTest, APartnerWhoLeftTheChatIsInvitedBack) {
  auto chat = open(alice_, "bob");
  ASSERT_TRUE(chat);
  // Bob has to join first, so that his leaving is that of a real member and not a declined
  // invitation.
  ASSERT_TRUE(open(bob_, "alice"));
  ASSERT_TRUE(run(bob_.client->leave(*chat)));
  sync_all();
  // The equal id shows that the old room was kept and not replaced. Bob ends as "invite" because
  // inviting him back does not join him.
  EXPECT_EQ(open(alice_, "bob").value_or(""), *chat);
  EXPECT_EQ(membership(*chat, bob_), "invite");
}

TEST_F(ConversationsTest, ADirectMessageByNameUsesTheLibrarysDirectRooms) {
  auto first = run(direct_message(env(alice_), "bob"));
  ASSERT_TRUE(first) << first.error().chain_text();
  sync_all();
  // The message limit and the missing kind tell this room from one made by open_dm, whose create
  // event says "chat".
  EXPECT_EQ(state(*first, "m.room.encryption")["rotation_period_msgs"], 100);
  EXPECT_FALSE(state(*first, "m.room.create").contains("org.zorv.brelk.dm")) << "no kind";
  EXPECT_EQ(direct_map(alice_), (json{{id(bob_), {*first}}}));
  EXPECT_EQ(run(direct_message(env(alice_), "bob")).value_or(""), *first);
  auto self = run(direct_message(env(alice_), "alice"));
  ASSERT_FALSE(self);
  EXPECT_EQ(self.error().chain_text(), "that's you");
}

TEST_F(ConversationsTest, TheNotesRoomIsMadeOnceAndAForgedOneIsNotTaken) {
  // bob makes a room that claims to be alice's notes room and alice joins it.
  json forged = notes_room_request();
  // The forged room has the same name, kind and saved flag as a real one. What differs is that bob
  // created it and is a member.
  forged["invite"] = json::array({id(alice_)});
  auto trap = run(bob_.client->create_room(std::move(forged)));
  ASSERT_TRUE(trap);
  ASSERT_TRUE(run(alice_.client->join(*trap)));
  sync_all();

  auto notes = run(notes_room(env(alice_)));
  ASSERT_TRUE(notes) << notes.error().chain_text();
  EXPECT_NE(*notes, *trap);
  sync_all();
  EXPECT_EQ(state(*notes, "m.room.name")["name"], "Избранное");
  EXPECT_EQ(state(*notes, "org.zorv.brelk.dm"), (json{{"kind", "group"}, {"saved", true}}));
  EXPECT_EQ(run(notes_room(env(alice_))).value_or(""), *notes);
  // One creation is bob's forged room and the other alice's notes room, so the second notes_room
  // call made none.
  EXPECT_EQ(requests("createRoom"), 2U);
}

TEST_F(ConversationsTest, ALookUpGivesTheDisplayNameElseTheLocalPart) {
  ASSERT_TRUE(run(bob_.client->set_profile_field("displayname", "Bobby")));
  auto bob = run(look_up_user(env(alice_), "bob"));
  ASSERT_TRUE(bob);
  EXPECT_EQ(bob->id, id(bob_));
  EXPECT_EQ(bob->name, "Bobby");
  // This test sets no display name for carol, so the local part of her id is expected.
  EXPECT_EQ(run(look_up_user(env(alice_), "@carol:localhost"))->name, "carol");
  EXPECT_EQ(run(look_up_user(env(alice_), "zed")).error().chain_text(), "no such user");
}

}  // namespace
}  // namespace brelk::friends
