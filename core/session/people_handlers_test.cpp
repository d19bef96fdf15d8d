/*
 * Checks the people handlers against a test homeserver with two accounts, and the `PresenceTable`
 * on its own. The handlers sit on alice's client; bob acts from outside. Tests either let the
 * server deliver events through a real sync or, for events it would refuse or whose age and
 * encryption must be chosen, hand a made-up sync response to `dispatch`. What the handlers sent is
 * then drained from the channel and filtered by type.
 */
#include "core/session/people_handlers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/matrix/sync_context.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::session {
namespace {

using matrix::json;
using namespace std::chrono_literals;

// Signs in both accounts and registers the handlers on alice's client only, so every event taken
// is one she received.
class PeopleHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    alice_ = accounts_.signed_in("alice");
    bob_ = accounts_.signed_in("bob");
    auto [sender, receiver] = rt::unbounded<PeopleEvent>();
    receiver_.emplace(std::move(receiver));
    // Registered before the first sync, so no event passes unseen.
    register_people_handlers(alice_, std::move(sender), presence_, clock_);
  }
  // Runs one sync with no waiting time and returns what the handlers sent. Tests also call it just
  // to discard the events of their setup, so that later checks see only the step under test.
  std::vector<PeopleEvent> sync_and_take() {
    auto synced = accounts_.run(alice_->sync_context()->sync_once(*alice_, {.timeout = 0ms}));
    EXPECT_TRUE(synced) << synced.error().chain_text();
    return take();
  }
  // Empties the channel without waiting; a second call straight after returns nothing.
  std::vector<PeopleEvent> take() {
    std::vector<PeopleEvent> events;
    while (auto event = receiver_->try_receive()) {
      events.push_back(std::move(*event));
    }
    return events;
  }
  template <class E>
  static std::vector<E> only(const std::vector<PeopleEvent>& events) {
    // Keeps the order of arrival, which lets tests compare by index.
    std::vector<E> picked;
    for (const auto& event : events) {
      if (const auto* e = std::get_if<E>(&event)) {
        picked.push_back(*e);
      }
    }
    return picked;
  }

  // Members are destroyed in reverse order, so the order here matters: the accounts go before the
  // server they use, and the clients held here before the clock their handlers refer to.
  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  // A fixed time, so that the age of a kick is exact and does not depend on how fast the test
  // runs.
  rt::VirtualClock clock_{
      std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'000))};
  std::shared_ptr<PresenceTable> presence_ = std::make_shared<PresenceTable>();
  std::shared_ptr<matrix::Client> alice_;
  std::shared_ptr<matrix::Client> bob_;
  std::optional<rt::UnboundedReceiver<PeopleEvent>> receiver_;
};

TEST_F(PeopleHandlersTest, AFriendInviteNamesTheInviterAndOtherInvitesOnlyChangeTheRoom) {
  // The kind in the creation content is all that sets this room apart from the plain one below.
  auto friendly = accounts_.run(bob_->create_room(
      json{{"creation_content", {{"org.zorv.brelk.dm", "friend"}}}, {"invite", {"@alice:localhost"}}}));
  auto plain = accounts_.run(bob_->create_room(json{{"invite", {"@alice:localhost"}}}));
  ASSERT_TRUE(friendly && plain);
  auto events = sync_and_take();
  auto invites = only<FriendInvite>(events);
  // Both invites arrive in the same sync, so a count of one also shows that the plain room gave no
  // `FriendInvite`.
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_EQ(invites[0].room, *friendly);
  EXPECT_EQ(invites[0].inviter, "@bob:localhost");
  // The invite state names the inviter's display name only when it carries the inviter's member event.
  EXPECT_FALSE(invites[0].inviter_name);
  const auto changed = only<RoomChanged>(events);
  // Looks for at least one event, since a single invite can report its room more than once.
  EXPECT_TRUE(std::ranges::any_of(changed, [&](const RoomChanged& c) { return c.room == *plain; }));
}

// Who is in a room's call shows in the channel lists and chat entries: a membership change refreshes them.
TEST_F(PeopleHandlersTest, ACallMembershipChangesTheRoom) {
  auto room = accounts_.run(alice_->create_room(json{{"name", "Lounge"}}));
  ASSERT_TRUE(room);
  // Creating the room already reports it as changed; those events must go, or the check below
  // would pass without the membership.
  sync_and_take();
  ASSERT_TRUE(accounts_.run(alice_->send_state(*room, "org.matrix.msc3401.call.member", "_@alice:localhost_D",
                                               json{{"application", "m.call"}, {"device_id", "D"}})));
  const auto changed = only<RoomChanged>(sync_and_take());
  EXPECT_TRUE(std::ranges::any_of(changed, [&](const RoomChanged& c) { return c.room == *room; }));
}

// A channel another member moves into a category moves in everyone's channel list as the change arrives.
TEST_F(PeopleHandlersTest, AnotherMembersCategoryChangeChangesTheServer) {
  auto space = accounts_.run(bob_->create_room(json{
      {"name", "Guild"}, {"creation_content", {{"type", "m.space"}}}, {"invite", {"@alice:localhost"}}}));
  ASSERT_TRUE(space);
  // Alice joins before bob's change, so it reaches her as state of a joined room and not as part
  // of an invite.
  ASSERT_TRUE(accounts_.run(alice_->join(*space)));
  sync_and_take();
  ASSERT_TRUE(accounts_.run(bob_->send_state(
      *space, "org.zorv.brelk.categories", "",
      json{{"list", {{{"id", "c1"}, {"name", "Main"}}}}, {"of", {{"!alpha:localhost", "c1"}}}})));
  const auto changed = only<RoomChanged>(sync_and_take());
  EXPECT_TRUE(std::ranges::any_of(changed, [&](const RoomChanged& c) { return c.room == *space; }));
}

TEST_F(PeopleHandlersTest, VoiceMutesNeedModeratorRightsAndATarget) {
  auto room = accounts_.run(alice_->create_room(json{{"invite", {"@bob:localhost"}}}));
  ASSERT_TRUE(room);
  ASSERT_TRUE(accounts_.run(bob_->join(*room)));
  sync_and_take();
  // Only the first key names a target: the second has nothing after its prefix and the third has
  // another prefix. Alice created the room, so her level is not what stops the other two.
  for (const auto& key : {"u:@bob:localhost", "u:", "x:@bob:localhost"}) {
    ASSERT_TRUE(
        accounts_.run(alice_->send_state(*room, "org.zorv.brelk.voice_mute", key, json{{"muted", true}})));
  }
  auto mutes = only<VoiceMute>(sync_and_take());
  ASSERT_EQ(mutes.size(), 1u);
  EXPECT_EQ(mutes[0].user, "@bob:localhost");
  EXPECT_TRUE(mutes[0].muted);

  // A member below the threshold is ignored (its own write is refused by the server too, so replay it).
  json event = {{"type", "org.zorv.brelk.voice_mute"},
                {"state_key", "u:@alice:localhost"},
                {"sender", "@bob:localhost"},
                {"content", {{"muted", "yes"}}}};
  // Goes straight to the handlers as if a sync had brought it, past the server's own permission
  // check. That leaves the handler's level check to reject it.
  alice_->sync_context()->dispatch({{"rooms", {{"join", {{*room, {{"state", {{"events", {event}}}}}}}}}}});
  EXPECT_TRUE(only<VoiceMute>(take()).empty());
}

TEST_F(PeopleHandlersTest, VoiceKicksMustBeEncryptedFreshAndByAModerator) {
  auto room = accounts_.run(alice_->create_room(json::object()));
  ASSERT_TRUE(room);
  sync_and_take();
  // Must equal the start value of `clock_`, as the ages below are counted back from it.
  const std::uint64_t now = 1'700'000'000'000;
  matrix::EncryptionInfos decrypted;
  int serial = 0;
  auto kick = [&](std::uint64_t age_ms, bool encrypted, std::string to) {
    const std::string id = "$kick" + std::to_string(++serial);
    json event = {{"type", "org.zorv.brelk.voice_kick"},
                  {"event_id", id},
                  {"sender", "@alice:localhost"},
                  {"origin_server_ts", now - age_ms},
                  {"content", {{"user", "@bob:localhost"}, {"to", to}}}};
    if (encrypted) {
      // The key is the room's section, its id and the event's index in the timeline. `serial`
      // starts at 1 for the first kick, hence the minus one; the calls below must stay in timeline
      // order, as a braced list evaluates them.
      decrypted[{"join", *room, std::size_t(serial - 1)}] = json::object();  // its place in the timeline
    }
    return event;
  };
  // The first is 59 seconds old and encrypted, and passes with its room id. The second is a second
  // too old, the third is not encrypted. The fourth passes, but its target is an alias and is
  // dropped.
  const json timeline = json::array({kick(59'000, true, "!next:l"), kick(61'000, true, ""),
                                     kick(1'000, false, ""), kick(1'000, true, "#alias:l")});
  alice_->sync_context()->dispatch({{"rooms", {{"join", {{*room, {{"timeline", {{"events", timeline}}}}}}}}}},
                                   decrypted);
  auto kicks = only<VoiceKick>(take());
  // Two of four remain, the first and the last, so index 1 is the kick with the alias.
  ASSERT_EQ(kicks.size(), 2u);
  EXPECT_EQ(kicks[0].to, "!next:l");
  EXPECT_FALSE(kicks[1].to);
}

TEST_F(PeopleHandlersTest, AKickLevelPastTheSignedRangeLetsNobodyModerate) {
  auto room = accounts_.run(alice_->create_room(json{{"invite", {"@bob:localhost"}}}));
  ASSERT_TRUE(room);
  ASSERT_TRUE(accounts_.run(bob_->join(*room)));
  sync_and_take();
  // Levels an old room version let through: read as a signed number the kick level would be -1.
  json levels = {{"type", "m.room.power_levels"},
                 {"state_key", ""},
                 {"sender", "@alice:localhost"},
                 {"content", {{"users", {{"@alice:localhost", 100}}}, {"kick", 18446744073709551615ULL}}}};
  // Written directly into the store, which is where the level check reads from, because the room's
  // own server need not accept such levels.
  ASSERT_TRUE(alice_->sync_context()->stores().state().apply_sync(
      {{"next_batch", "later"}, {"rooms", {{"join", {{*room, {{"state", {{"events", {levels}}}}}}}}}}}));
  // Bob is not listed under `users` and so has level 0. Against a kick level of -1 he would pass,
  // since 0 is above the smaller of -1 and 50, and the mute would be sent.
  json mute = {{"type", "org.zorv.brelk.voice_mute"},
               {"state_key", "u:@alice:localhost"},
               {"sender", "@bob:localhost"},
               {"content", {{"muted", true}}}};
  alice_->sync_context()->dispatch({{"rooms", {{"join", {{*room, {{"state", {{"events", {mute}}}}}}}}}}});
  EXPECT_TRUE(only<VoiceMute>(take()).empty());
}

TEST(PresenceTable, OnlyPresenceOrStatusMessageCountsAsAChange) {
  PresenceTable table;
  EXPECT_TRUE(table.put("@a:l", {"online", std::nullopt, 5, false}));
  // Activity time and the active flag differ here, yet `put` returns false: this is what keeps
  // presence events down to visible changes.
  EXPECT_FALSE(table.put("@a:l", {"online", std::nullopt, 9, true}));
  EXPECT_TRUE(table.put("@a:l", {"online", "busy", 9, true}));
  EXPECT_TRUE(table.put("@a:l", {"offline", "busy", 9, true}));
  EXPECT_EQ(table.snapshot().entries().at("@a:l").last_active, 9u);
}

// Every snapshot takes a copy: the table makes one per change, not one per reader.
TEST(PresenceTable, ACopyIsSharedUntilAnEntryChanges) {
  // Two snapshots with no change between them must be the same copy, and so must one taken after
  // an identical entry is put again.
  PresenceTable table;
  table.put("@a:l", {"online", std::nullopt, 5, false});
  const auto first = table.snapshot();
  EXPECT_TRUE(table.snapshot().same_copy(first));
  table.put("@a:l", {"online", std::nullopt, 5, false});
  EXPECT_TRUE(table.snapshot().same_copy(first)) << "the same entry again changes nothing";
  // Only the activity time moves. That is no change by the result of `put`, but the stored entry
  // is different, so the next snapshot needs a new copy while `first` keeps showing 5.
  table.put("@a:l", {"online", std::nullopt, 6, false});
  const auto later = table.snapshot();
  EXPECT_FALSE(later.same_copy(first));
  EXPECT_EQ(later.entries().at("@a:l").last_active, 6u);
  EXPECT_EQ(first.entries().at("@a:l").last_active, 5u) << "a copy taken stays as it was";
  // A second user is added beside the first, not in place of it.
  table.put("@b:l", {"offline", std::nullopt, std::nullopt, false});
  EXPECT_EQ(table.snapshot().entries().size(), 2u);
}

}  // namespace
}  // namespace brelk::session
