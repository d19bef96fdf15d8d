/*
 * Tests renaming and deletion against a test homeserver, with the owner and Bob as the two acting
 * users. Channels are made through create_channel_room, and the acting client is synced before the
 * call because the functions under test consult its local store. Results are read from the rooms'
 * state, the memberships and `reported_`, which each test starts empty.
 */
#include "core/servers/deletion.h"

#include "core/servers/channel_create.h"
#include "core/servers/test_server_world.h"

namespace brelk::servers {
namespace {

using testing::json;

class Deletion : public testing::ServerWorld {
 protected:
  // Returns an empty id after a failed creation; EXPECT_TRUE records the failure without ending
  // the test.
  std::string channel(const std::string& space, const std::string& name) {
    auto room = run(create_channel_room(env(), {.space_id = space, .name = name}));
    EXPECT_TRUE(room) << room.error().chain_text();
    return room.value_or("");
  }
  ReportedDeletions reported_;
};

TEST_F(Deletion, RenameTrimsAndRefusesBlankNames) {
  const std::string space = make_space();
  const std::string room = channel(space, "old");
  sync(owner_);
  ASSERT_TRUE(run(rename_channel(env(), room, "  new name ")));
  EXPECT_EQ(state(room, "m.room.name")["name"], "new name");
  auto blank = run(rename_channel(env(), room, "  "));
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().chain_text(), "empty name");
}

TEST_F(Deletion, TheOwnerMarksUnlinksAndLeavesAChannel) {
  const std::string space = make_space();
  const std::string room = channel(space, "doomed");
  sync(owner_);
  ASSERT_TRUE(check_may_delete_channel(*owner_, room));
  // The marker, the emptied child link and the departure are checked one by one below, since each
  // is a separate request.
  ASSERT_TRUE(run(delete_channel(env(), reported_, space, room)));
  EXPECT_EQ(state(room, "org.zorv.brelk.deleted")["deleted"], true);
  EXPECT_EQ(state(space, "m.space.child", room), json::object());
  EXPECT_EQ(membership(room, "@owner:localhost"), "leave");
  EXPECT_TRUE(reported_.contains(room));
}

TEST_F(Deletion, ARefusedChannelDeleteLeavesTheNoticeToCome) {
  const std::string space = make_space();
  const std::string room = channel(space, "kept");
  ASSERT_TRUE(run(bob_->join(room)));
  // Without this sync Bob's store might not know the room, and check_may_delete_channel lets
  // unknown rooms pass.
  sync(bob_);
  // The local check refuses first; the homeserver refuses as well when asked.
  auto checked = check_may_delete_channel(*bob_, room);
  ASSERT_FALSE(checked);
  EXPECT_TRUE(checked.error().chain_text().starts_with("mark channel deleted: M_FORBIDDEN"));
  // Calling the deletion directly skips the local check. The text then names the event type and
  // the room, which tells the homeserver's refusal apart from the local one above.
  auto deleted = run(delete_channel(env_of(bob_), reported_, space, room));
  ASSERT_FALSE(deleted);
  EXPECT_TRUE(
      deleted.error().chain_text().starts_with("mark channel deleted: org.zorv.brelk.deleted в " + room))
      << deleted.error().chain_text();
  // The entry made before the request was taken out again after the refusal.
  EXPECT_FALSE(reported_.contains(room));
  EXPECT_TRUE(state(room, "org.zorv.brelk.deleted").is_null());
}

TEST_F(Deletion, OnlyTheOwnerDeletesAServerAndARefusalWritesNothing) {
  // Bob's 50 is enough for a channel's deletion marker but below the owner level, so it is the
  // ownership check that stops him.
  const std::string space = make_space(50);
  const std::string room = channel(space, "general");
  sync(bob_);
  // Equal PUT counts show that no channel was marked before the refusal, and the check also runs
  // before the space is entered in `reported_`.
  const auto puts = requests("PUT ");
  auto refused = run(delete_space(env_of(bob_), reported_, space));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain_text(), "only the owner can delete the space");
  EXPECT_EQ(requests("PUT "), puts);
  EXPECT_FALSE(reported_.contains(space));

  // The store must know the channel, because delete_space leaves only channels it finds there.
  sync(owner_);
  ASSERT_TRUE(run(delete_space(env(), reported_, space)));
  EXPECT_EQ(state(room, "org.zorv.brelk.deleted")["deleted"], true);
  // Equal times follow from the single marker written to both rooms.
  EXPECT_EQ(state(space, "org.zorv.brelk.deleted")["ts"], state(room, "org.zorv.brelk.deleted")["ts"]);
  EXPECT_EQ(state(space, "m.space.child", room), json::object());
  EXPECT_EQ(membership(room, "@owner:localhost"), "leave");
  EXPECT_EQ(membership(space, "@owner:localhost"), "leave");
  EXPECT_TRUE(reported_.contains(space));
  EXPECT_TRUE(reported_.contains(room)) << "the server's channels are the owner's own deletions too";
}

}  // namespace
}  // namespace brelk::servers
