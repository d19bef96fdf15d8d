/*
 * Checks the link on a test homeserver: a presence set for one person is read back through
 * another's client, the invite policy through the link itself, and the direct rooms from the
 * invited side.
 */
#include "app/people/friends_link.h"

#include "core/friends/friend_requests.h"
#include "core/friends/test_friends_world.h"

namespace brelk::app {
namespace {

using nlohmann::json;

class FriendsLinkTest : public friends::testing::FriendsWorld {
 protected:
  people::InvitePolicies policies_;
  // Holds a reference to `policies_`, which therefore has to be declared first.
  FriendsLink link_{policies_};
};

TEST_F(FriendsLinkTest, TheStatusBecomesThePresenceAndTheInvitePolicyFallsBackToEveryone) {
  struct Case {
    std::string status;
    std::string presence;
    std::optional<std::string> message;
  };
  // The last case shows that the comparison is case-sensitive: "DND" counts as any other status
  // and sends no message.
  for (const Case& c : {Case{"invisible", "offline", std::nullopt}, Case{"dnd", "online", "dnd"},
                        Case{"online", "online", std::nullopt}, Case{"DND", "online", std::nullopt}}) {
    ASSERT_TRUE(run(link_.set_presence_status(alice_.client, c.status))) << c.status;
    auto record = run(bob_.client->presence(id(alice_)));
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["presence"], c.presence) << c.status;
    EXPECT_EQ(
        record->contains("status_msg") ? std::optional<std::string>((*record)["status_msg"]) : std::nullopt,
        c.message)
        << c.status;
  }
  EXPECT_EQ(run(link_.set_presence_status(nullptr, "online")).error().chain_text(), "not logged in");

  EXPECT_EQ(link_.invite_policy(id(alice_)), records::InvitePolicy::everyone);
  link_.set_invite_policy(id(alice_), records::InvitePolicy::auto_);
  EXPECT_EQ(link_.invite_policy(id(alice_)), records::InvitePolicy::auto_);
}

TEST_F(FriendsLinkTest, TheInvitationRulesSeeTheDirectRoomsWithTheirFriendState) {
  auto added = run(friends::add_friend(env(alice_), "bob"));
  ASSERT_TRUE(added);
  // Bob's client learns of the invitation only by syncing; without this the list would be empty.
  sync_all();
  const auto rooms = link_.dm_rooms(*bob_.client);
  ASSERT_EQ(rooms.size(), 1U);
  EXPECT_EQ(rooms[0].partner, id(alice_));
  EXPECT_EQ(rooms[0].relation, 3) << "an invitation of kind friend is a request";
  // Bob has been invited but has not accepted.
  EXPECT_FALSE(rooms[0].joined);
}

}  // namespace
}  // namespace brelk::app
