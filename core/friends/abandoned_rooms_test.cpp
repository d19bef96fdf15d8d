/*
 * Checks that a friend room is given up only when the homeserver confirms the partner's leave and
 * the partner left no marker. Friend requests run against the test world to create the rooms.
 * UnreadableMember then wraps alice's real account and blanks one user's member event, so that her
 * local view and the server disagree.
 */
#include "core/friends/abandoned_rooms.h"

#include "core/friends/dm_model.h"
#include "core/friends/friend_requests.h"
#include "core/friends/test_friends_world.h"

namespace brelk::friends {
namespace {

using nlohmann::json;
using testing::Person;

// The member event with its content gone.
rooms::StateEvent hidden(const json& event) {
  // Events are shared and const, so the change is made on a copy and the wrapped source keeps its
  // own intact. The event still exists, but no longer says any membership.
  json copy = event;
  copy["content"] = json::object();
  return std::make_shared<const json>(std::move(copy));
}

// The local store as it is while the partner's member event is only partly known (lazy members, a
// partial sync): its membership cannot be read, which the room model reads as "leave".
class UnreadableMember final : public snapshot::AccountSource {
 public:
  UnreadableMember(std::shared_ptr<snapshot::AccountSource> inner, std::string hidden)
      : inner_(std::move(inner)), hidden_(std::move(hidden)) {}
  std::string own_user_id() const override { return inner_->own_user_id(); }
  std::uint64_t room_revision(const std::string& id) override { return inner_->room_revision(id); }
  std::vector<std::string> joined_rooms() override { return inner_->joined_rooms(); }
  std::optional<snapshot::RoomFacts> room(const std::string& id) override { return inner_->room(id); }
  rooms::StateEvent state_event(const std::string& room, const std::string& type,
                                const std::string& key) override {
    auto event = inner_->state_event(room, type, key);
    // A null event stays null, and events of other users or types pass through as the same object.
    return event && type == "m.room.member" && key == hidden_ ? hidden(*event) : event;
  }
  rooms::StateEvents state_events(const std::string& room, const std::string& type) override {
    rooms::StateEvents events = inner_->state_events(room, type);
    for (rooms::StateEvent& event : events) {
      // The list isn't keyed by user, so the member is found by the event's own state key. Both
      // ways of reading state must hide it, or the two would contradict each other.
      if (type == "m.room.member" && event->value("state_key", "") == hidden_) {
        event = hidden(*event);
      }
    }
    return events;
  }
  Result<std::vector<snapshot::MemberFacts>> members(const std::string& room,
                                                     const std::vector<std::string>& memberships) override {
    return inner_->members(room, memberships);
  }
  bool marked_direct(const std::string& room) override { return inner_->marked_direct(room); }
  std::vector<snapshot::InviteFacts> invites() override { return inner_->invites(); }
  std::string recovery_state() override { return inner_->recovery_state(); }
  rt::Task<Result<std::string>> fetch_thumbnail(std::string uri, int size) override {
    return inner_->fetch_thumbnail(std::move(uri), size);
  }

 private:
  std::shared_ptr<snapshot::AccountSource> inner_;
  std::string hidden_;
};

class AbandonedRoomsTest : public testing::FriendsWorld {
 protected:
  // A friend room of alice's whose partner `who` left without answering, or is still invited.
  std::string request_to(Person& who, bool partner_leaves) {
    auto added = run(add_friend(env(alice_), id(who)));
    EXPECT_TRUE(added);
    if (partner_leaves) {
      // The partner never joined, so leaving here declines the invitation.
      EXPECT_TRUE(run(who.client->leave(added->room_id)));
    }
    // Without this sync alice's store would not yet know of the new room or of the partner's
    // leave.
    sync_all();
    return added->room_id;
  }
};

TEST_F(AbandonedRoomsTest, ARoomIsGivenUpOnlyWhenTheServerSaysThePartnerLeft) {
  const std::string left = request_to(bob_, true);
  const std::string waiting = request_to(carol_, false);
  // Alice's store cannot tell carol's membership: the room looks abandoned to it.
  Person& a = alice_;
  auto blind = std::make_shared<UnreadableMember>(a.account, id(carol_));
  // Only the account is replaced. The client is alice's real one, so the question to the server
  // still gets the true membership.
  FriendsEnv partial{a.client, blind, clock_, a.direct};

  const auto seen = dm_records(partial);
  // Guards the premise: unless both rooms read "leave" locally, carol's would be skipped before
  // the server is asked, and the test would prove nothing.
  ASSERT_EQ(std::ranges::count(seen, std::string("leave"), &rooms::DmRoomEntry::membership), 2)
      << "both rooms look abandoned locally";
  // For bob the server confirms "leave" and the room goes; for carol it says "invite", so the loop
  // moves on before it touches anything.
  EXPECT_EQ(run(give_up_abandoned_rooms(partial)), std::vector<std::string>{left});
  EXPECT_EQ(membership(left, alice_), "leave");
  EXPECT_EQ(membership(waiting, alice_), "join") << "an unknown membership never destroys a room";
  EXPECT_EQ(membership(waiting, carol_), "invite");
  // Bob's entry is gone from the direct map, while carol's still lists her room.
  EXPECT_EQ(direct_map(alice_), (json{{id(carol_), {waiting}}}));
}

TEST_F(AbandonedRoomsTest, APartnerWithAMarkerKeepsTheRoom) {
  const std::string room = request_to(bob_, false);
  // Accepting before leaving is what sets this room apart: bob's membership ends as "leave", as in
  // the first test, but his marker remains in the room.
  ASSERT_TRUE(run(accept_friend(env(bob_), room)));
  ASSERT_TRUE(run(bob_.client->leave(room)));
  sync_all();
  EXPECT_TRUE(run(give_up_abandoned_rooms(env(alice_))).empty());
  EXPECT_EQ(membership(room, alice_), "join");
}

}  // namespace
}  // namespace brelk::friends
