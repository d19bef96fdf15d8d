/*
 * Tests grant_link_bot_level with a second signed-in account as the service account. The granted
 * level and the invitation are read from the space's state, and request counts show when a call
 * had nothing to do.
 */
#include "core/servers/link_service.h"

#include "core/servers/test_server_world.h"

namespace brelk::servers {
namespace {

using testing::json;

class LinkService : public testing::ServerWorld {
 protected:
  std::shared_ptr<matrix::Client> bot_ = accounts_.signed_in("linkbot");
  std::string bot_id() const { return *bot_->user_id(); }
};

TEST_F(LinkService, TheAccountGetsTheInviteLinkLevelAndAnInvitation) {
  const std::string space = make_space();
  run(grant_link_bot_level(env(), bot_id()));
  // No invite-link entry exists, so the largest of 50, the invite level and 1 is granted.
  EXPECT_EQ(state(space, "m.room.power_levels")["users"][bot_id()],
            50);  // state_default: no entry of its own
  EXPECT_EQ(membership(space, bot_id()), "invite");

  // Nothing left to do: no second write.
  sync(owner_);
  // Both the level and the invitation are judged from the local store, which is why the owner
  // syncs before the second run.
  const auto writes = requests("PUT /_matrix/client/v3/rooms/");
  run(grant_link_bot_level(env(), bot_id()));
  EXPECT_EQ(requests("PUT /_matrix/client/v3/rooms/"), writes);
}

TEST_F(LinkService, OtherHomeserversAndNonOwnersAreLeftAlone) {
  const std::string space = make_space(50);
  const auto before = server_.request_log().size();
  // A foreign server name and a missing id both return before any request, hence the unchanged log
  // size.
  run(grant_link_bot_level(env(), std::string("@linkbot:elsewhere")));
  run(grant_link_bot_level(env(), std::nullopt));
  EXPECT_EQ(server_.request_log().size(), before);
  sync(bob_);
  // Bob has 50 in the space, short of the owner level, so neither the levels nor the account's
  // membership change.
  run(grant_link_bot_level(env_of(bob_), bot_id()));
  EXPECT_FALSE(state(space, "m.room.power_levels")["users"].contains(bot_id()));
  EXPECT_EQ(membership(space, bot_id()), "");
}

}  // namespace
}  // namespace brelk::servers
