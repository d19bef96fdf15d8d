/*
 * Runs the id resolver over a table of inputs, and the invite, leave and ban calls against the
 * test world's homeserver. Each fixture test acts through one member's client and then checks the
 * memberships or the returned values. Syncs stand between setup and action because the calls under
 * test consult the acting client's local state.
 */
#include "core/servers/membership.h"

#include "core/servers/channel_create.h"
#include "core/servers/test_server_world.h"

namespace brelk::servers {
namespace {

using testing::json;

TEST(ResolveUser, EveryAcceptedForm) {
  struct Case {
    std::string who;
    std::string id;  // empty: "bad user id"
  };
  // The Cyrillic row shows that lower-casing goes beyond ASCII, and "bob:" that a colon with no
  // server after it is refused instead of being filled in with the own server.
  for (const auto& c : std::vector<Case>{{"bob", "@bob:hs"},
                                         {" @@Bob ", "@bob:hs"},
                                         {"@Bob:other", "@Bob:other"},
                                         {"bob:other", "@bob:other"},
                                         {"ЖЕНЯ", "@женя:hs"},
                                         {"", ""},
                                         {"@", ""},
                                         {"bo b", ""},
                                         {"bob:", ""}}) {
    auto id = resolve_user(c.who, "hs");
    if (c.id.empty()) {
      ASSERT_FALSE(id) << c.who;
      EXPECT_EQ(id.error().message(), "bad user id");
    } else {
      ASSERT_TRUE(id) << c.who;
      EXPECT_EQ(*id, c.id) << c.who;
    }
  }
}

class Membership : public testing::ServerWorld {};

TEST_F(Membership, InviteReachesTheSpaceAndTheChannelsTheLevelAllows) {
  json body = {{"name", "Guild"}, {"creation_content", {{"type", "m.space"}}}};
  const std::string space = *run(owner_->create_room(body));
  // The space has to be in the owner's store before it can be worked on; the second sync below
  // does the same for the two channels.
  sync(owner_);
  auto open = run(create_channel_room(env(), {.space_id = space, .name = "open"}));
  auto closed = run(create_channel_room(env(), {.space_id = space, .name = "staff", .is_private = true}));
  ASSERT_TRUE(open && closed);
  sync(owner_);
  // The blanks, the "@" and the capital all have to vanish for this to match Bob's id.
  auto invited = run(invite_to_server(env(), space, " @Bob "));
  ASSERT_TRUE(invited) << invited.error().chain_text();
  EXPECT_EQ(*invited, bob_id());
  EXPECT_EQ(membership(space, bob_id()), "invite");
  EXPECT_EQ(membership(*open, bob_id()), "invite");
  // An empty membership means that Bob was never invited to the private channel, whose minimum his
  // level does not reach.
  EXPECT_EQ(membership(*closed, bob_id()), "");

  // "ghost" makes a well-formed id and fails only at the profile lookup, while "a b" fails before
  // any request.
  auto nobody = run(invite_to_server(env(), space, "ghost"));
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error().chain_text(), "no such user");
  auto bad = run(invite_to_server(env(), space, "a b"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().chain_text(), "bad user id");
}

TEST_F(Membership, LeavingAServerLeavesItsChannelsFirst) {
  const std::string space = make_space();
  auto room = run(create_channel_room(env(), {.space_id = space, .name = "general"}));
  ASSERT_TRUE(room);
  ASSERT_TRUE(run(bob_->join(*room)));
  // leave_room reads Bob's own store, so his join to the channel is synced first.
  sync(bob_);
  ASSERT_TRUE(run(leave_room(env_of(bob_), space)));
  EXPECT_EQ(membership(*room, bob_id()), "leave");
  EXPECT_EQ(membership(space, bob_id()), "leave");
  auto unknown = run(leave_room(env_of(bob_), "!nowhere:localhost"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().chain_text(), "unknown room !nowhere:localhost");
}

TEST_F(Membership, BansComeFromTheHomeserversState) {
  const std::string space = make_space();
  ASSERT_TRUE(run(owner_->ban(space, carol_id(), std::string("spam"))));
  // Bob's ban is lifted again, leaving Carol's as the only one in the current state.
  ASSERT_TRUE(run(owner_->ban(space, bob_id())));
  ASSERT_TRUE(run(owner_->unban(space, bob_id())));
  auto bans = run(space_bans(*owner_, space));
  ASSERT_TRUE(bans) << bans.error().chain_text();
  EXPECT_EQ(*bans, (std::vector<SpaceBan>{{carol_id(), "spam"}}));
  auto refused = run(space_bans(*owner_, "!nowhere:localhost"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().chain_text().starts_with("bans: ")) << refused.error().chain_text();
}

}  // namespace
}  // namespace brelk::servers
