/*
 * Takes one group through creation, renaming, growth to the limit and leaving, and then checks
 * that refused creations send nothing. The first test builds on its own earlier steps, so their
 * order matters, and the syncs between them keep the locally counted members up to date.
 */
#include "core/friends/groups.h"

#include "core/friends/test_friends_world.h"

namespace brelk::friends {
namespace {

using nlohmann::json;

class GroupsTest : public testing::FriendsWorld {};

TEST_F(GroupsTest, AGroupIsCreatedRenamedGrownToTenAndLeft) {
  // Four entries become two invitations: the second bob is a repeat and alice is the creator.
  // U+3000 is the wide ideographic space, so the trimming must cover more than ASCII.
  auto group = run(create_group(env(alice_), {"bob", "carol", "@bob:localhost", "alice"}, "  Crew\u3000"));
  ASSERT_TRUE(group) << group.error().chain_text();
  sync_all();
  EXPECT_EQ(membership(*group, bob_), "invite");
  EXPECT_EQ(membership(*group, carol_), "invite");
  EXPECT_EQ(requests("/invite"), 0U) << "the invitations travel in the creation";
  EXPECT_EQ(state(*group, "m.room.name")["name"], "Crew");
  EXPECT_EQ(state(*group, "org.zorv.brelk.dm"), (json{{"kind", "group"}}));
  const json levels = state(*group, "m.room.power_levels");
  EXPECT_EQ(levels["invite"], 0);
  EXPECT_EQ(levels["events"]["m.room.name"], 0);
  EXPECT_EQ(levels["events"]["org.zorv.brelk.call"], 0);

  ASSERT_TRUE(run(bob_.client->join(*group)));
  sync_all();
  // Bob did not create the group, so his rename works only because the name's level is 0.
  ASSERT_TRUE(run(rename_group(env(bob_), *group, " Team ")));
  EXPECT_EQ(state(*group, "m.room.name")["name"], "Team");

  // Alice, bob and carol make three, and seven more reach ten. Each round syncs so that the next
  // count includes the newest invitation.
  for (int i = 0; i < 7; ++i) {
    accounts_.signed_in("extra" + std::to_string(i));
    auto added = run(add_to_group(env(alice_), *group, "extra" + std::to_string(i)));
    ASSERT_TRUE(added) << added.error().chain_text();
    sync_all();
  }
  accounts_.signed_in("late");
  auto full = run(add_to_group(env(alice_), *group, "late"));
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().chain_text(), "group is full");

  ASSERT_TRUE(run(leave_group(env(bob_), *group)));
  EXPECT_EQ(membership(*group, bob_), "leave");
  auto unknown = run(leave_group(env(bob_), "!gone:localhost"));
  EXPECT_EQ(unknown.error().chain_text(), "unknown room !gone:localhost");
}

TEST_F(GroupsTest, ACreationIsRefusedBeforeAnythingIsMade) {
  // Ten entries are one over the nine allowed, even though they all name the same person.
  const std::vector<std::string> ten(10, "bob");
  for (const auto& [users, text] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{}, "no members"}, {ten, "group is full"}, {{"bob", "nobody", "carol"}, "no such user"}}) {
    auto refused = run(create_group(env(alice_), users, std::nullopt));
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().chain_text(), text);
  }
  EXPECT_EQ(requests("createRoom"), 0U);
}

}  // namespace
}  // namespace brelk::friends
