/*
 * Checks, against a test homeserver held by the fixture, which rooms of a space a guest is in and
 * which the joining pass adds. SetUp has the owner build the space and its channels, then takes
 * the guest through joins and leaves, with syncs so that the guest's client learns of them. The
 * passes run on the fixture's stepped clock, whose recorded waits show how many attempts were
 * made. Results are read from the server through the owner, so they do not rest on the guest's
 * local copy.
 */
#include "core/rooms/server_rooms.h"

#include <gtest/gtest.h>

#include "core/rooms/server_state.h"
#include "core/rooms/test_step_clock.h"
#include "platform/matrix/sync_context.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::rooms {
namespace {

using nlohmann::json;

using testing::StepClock;

// A server of the owner's with channels in every state the guest can be in.
class ServerRoomsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    space_ = create({{"preset", "public_chat"}, {"creation_content", {{"type", "m.space"}}}});
    open_ = create({{"preset", "public_chat"}});
    invited_ = create({{"preset", "private_chat"}, {"invite", {guest_->user_id().value()}}});
    left_ = create({{"preset", "public_chat"}});
    joined_ = create({{"preset", "public_chat"}});
    unlinked_ = create({{"preset", "public_chat"}});
    for (const auto& child : {open_, invited_, left_, joined_}) {
      link(child, json::array({"localhost"}));
    }
    // An empty `via` is what a removed link looks like, and the next child is no room id at all;
    // both sit in the space's state and must not be taken for channels.
    link(unlinked_, json::array());
    link("not-a-room-id", json::array({"localhost"}));
    ASSERT_TRUE(run(guest_->join(space_)));
    // The sync between this join and the leave below lets the guest's client see the channel as
    // joined first.
    ASSERT_TRUE(run(guest_->join(left_)));
    sync(*guest_);
    ASSERT_TRUE(run(guest_->leave(left_)));
    ASSERT_TRUE(run(guest_->join(joined_)));
    sync(*guest_);
  }

  template <class T>
  T run(rt::Task<T> task) {
    return accounts_.run(std::move(task));
  }
  std::string create(json body) {
    auto room = run(owner_->create_room(std::move(body)));
    EXPECT_TRUE(room) << room.error().chain_text();
    return room.value_or("");
  }
  void link(const std::string& child, json via) {
    ASSERT_TRUE(run(put_state_retrying(*owner_, clock_, space_, "m.space.child", child, {{"via", via}})));
  }
  // Kept apart from sync() so that a hook already running as a coroutine can co_await it. The zero
  // timeout asks the server to answer at once even when there is nothing new.
  static rt::Task<void> sync_task(matrix::Client& client) {
    auto synced =
        co_await client.sync_context()->sync_once(client, {.timeout = std::chrono::milliseconds(0)});
    EXPECT_TRUE(synced) << synced.error().chain_text();
  }
  void sync(matrix::Client& client) { run(sync_task(client)); }
  // The guest's membership in the room as the server has it.
  std::string membership(const std::string& room) {
    // Asked as the owner, who created the rooms and can read them when the guest is outside. A
    // failed request and a missing member event both read as "".
    auto member = run(fetch_state_json(*owner_, room, "m.room.member", guest_->user_id().value()));
    return member && *member ? content_of_answer(**member).value("membership", "") : "";
  }

  // Members are built in this order and destroyed in reverse, so the server outlives the accounts
  // and clients that use it.
  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  std::shared_ptr<matrix::Client> owner_ = accounts_.signed_in("owner");
  std::shared_ptr<matrix::Client> guest_ = accounts_.signed_in("guest");
  StepClock clock_;
  std::string space_, open_, invited_, left_, joined_, unlinked_;
};

TEST_F(ServerRoomsTest, ServerWideActionsTakeTheJoinedChannelsThenTheSpace) {
  auto rooms = run(space_channel_rooms(*guest_, space_));
  ASSERT_TRUE(rooms) << rooms.error().chain_text();
  EXPECT_EQ(*rooms, (std::vector<std::string>{joined_, space_}));
  auto unknown = run(space_channel_rooms(*guest_, "!nowhere:localhost"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "unknown room !nowhere:localhost");
  // Children the server will not list: the space alone.
  server_.add_fault({.kind = homeserver::Fault::Kind::status, .path_contains = "/state", .status = 500});
  EXPECT_EQ(run(space_channel_rooms(*guest_, space_)).value_or(std::vector<std::string>{}),
            std::vector<std::string>{space_});
}

TEST_F(ServerRoomsTest, JoiningPassJoinsEveryLinkedChannelNotJoinedYet) {
  run(join_space_channels_task(guest_, clock_, space_));
  // No hook syncs the guest here, and the pass goes through its full number of attempts. SetUp
  // writes on the same clock, so a retry there would add to this count.
  EXPECT_EQ(clock_.waits().size(), static_cast<std::size_t>(kChannelWaitAttempts));
  EXPECT_EQ(membership(open_), "join");
  EXPECT_EQ(membership(invited_), "join");
  EXPECT_EQ(membership(joined_), "join");
  // A channel left before (the server's channels go when the user leaves it) is joined again.
  EXPECT_EQ(membership(left_), "join");
  EXPECT_EQ(membership(unlinked_), "");
}

TEST_F(ServerRoomsTest, ChannelsLeftWithTheServerAreJoinedAgainOnTheNextServerJoin) {
  ASSERT_TRUE(run(guest_->leave(joined_)));
  ASSERT_TRUE(run(guest_->leave(space_)));
  sync(*guest_);
  ASSERT_TRUE(run(guest_->join(space_)));
  sync(*guest_);
  JoinedRoomTasks tasks(accounts_.pool().get_executor(), clock_);
  tasks.spawn_joined_room_task(guest_, space_);
  // The spawned task must have ended before the memberships are read.
  run(tasks.join_all());
  for (const auto& channel : {open_, invited_, left_, joined_}) {
    EXPECT_EQ(membership(channel), "join") << channel;
  }
}

TEST_F(ServerRoomsTest, NothingMissingEndsAtTheFirstAttempt) {
  ASSERT_TRUE(run(guest_->join(open_)));
  ASSERT_TRUE(run(guest_->join(left_)));
  sync(*guest_);
  run(join_space_channels_task(guest_, clock_, space_));
  // Just the invite is left open: it does not keep the pass going, and it is still pending
  // afterwards.
  EXPECT_EQ(clock_.waits().size(), 1u);
  EXPECT_EQ(membership(invited_), "invite");
}

TEST_F(ServerRoomsTest, LeavingTheServerMeanwhileEndsTheTask) {
  // Leaves the space and syncs just before the third wait; the pass must notice by the end of that
  // wait, with no channel joined.
  clock_.before_wait = [this](int wait) -> rt::Task<void> {
    if (wait == 3) {
      EXPECT_TRUE(co_await guest_->leave(space_));
      co_await sync_task(*guest_);
    }
  };
  run(join_space_channels_task(guest_, clock_, space_));
  EXPECT_EQ(clock_.waits().size(), 3u);
  EXPECT_EQ(membership(open_), "");
  EXPECT_EQ(membership(invited_), "invite");
}

}  // namespace
}  // namespace brelk::rooms
