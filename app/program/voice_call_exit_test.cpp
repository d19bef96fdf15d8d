/*
 * Signs Alice in, writes a call and a voice room straight into the shared states, runs
 * leave_current_call, then checks the result in three places: the call state posted to the room,
 * the call record in the people state, and the voice fields of the shared state. No real join runs
 * here. The first test walks through the joined, pending and incoming cases; the second makes the
 * server delay the cancel and looks at the shared state during that wait.
 */
#include "app/program/voice_call_exit.h"

#include "core/friends/test_friends_world.h"
#include "core/state/test_session_host.h"

namespace brelk::app {
namespace {

using nlohmann::json;

struct NoWatch final : CallWatch {
  void start(WatchedCall) override {}
};

// The program's voice leave for Alice, who rings Bob in a room she is in or joining.
class VoiceCallExitTest : public friends::testing::FriendsWorld {
 protected:
  // leave_current_call sends a cancel only when both client and account are set, so without these
  // two lines the expected cancel would not be posted.
  void SetUp() override {
    auto state = brelk_->try_lock();
    (*state)->client = alice_.client;
    (*state)->account = alice_.account;
  }

  std::string room_with_bob() {
    auto room = run(alice_.client->create_room(json{{"name", "call"}, {"invite", {id(bob_)}}}));
    EXPECT_TRUE(room) << room.error().chain_text();
    sync(alice_);
    return room.value_or("");
  }

  state::Brelk brelk_ = state::make_brelk();
  state::testing::CountingNeighbours neighbours_;
  NoWatch watch_;
  VoiceDeps deps_{.brelk = brelk_,
                  .publisher = neighbours_,
                  .shell = neighbours_,
                  .services = {},
                  .env = {},
                  .tone = {},
                  .diagnostic_line = {},
                  .clock = clock_,
                  .watch = watch_};
  // exit_ keeps references to deps_ and to this object, so both are declared before it and
  // destroyed after it.
  people::PeopleShared people_;
  VoiceCallExit exit_{deps_, people_, alice_.direct};
};

// The ring is cancelled in the room being left, the call's own or the one still joining; a call that
// rings Alice is hers to answer and stays.
TEST_F(VoiceCallExitTest, AnOutgoingRingInTheRoomLeftIsCancelled) {
  struct Case {
    const char* name;
    bool joined;
    bool incoming;
  };
  for (const Case& given : {Case{"current room", true, false}, Case{"pending room", false, false},
                            Case{"incoming call", true, true}}) {
    SCOPED_TRACE(given.name);
    const std::string room = room_with_bob();
    const std::string call_id = std::string("c-") + given.name;
    {
      // The guard must end with this block: leave_current_call awaits the same lock and could not
      // go on while the test held it.
      auto state = brelk_->try_lock();
      (given.joined ? (*state)->voice_room : (*state)->voice_pending) = room;
    }
    people_.update([&](people::PeopleState& s) {
      s.call =
          people::CallRecord{.room = room, .peer = id(bob_), .call_id = call_id, .incoming = given.incoming};
    });
    // Taken after the set-up, so the difference checked below comes from the leave alone.
    const int publishes = neighbours_.publishes;

    ASSERT_TRUE(run(exit_.leave_current_call()));

    const json posted = state(room, "org.zorv.brelk.call", id(alice_));
    const auto call = people_.copy().call;
    // An incoming call is passed over by the exit even though its room matches: nothing is posted
    // and the record stays, yet voice is still left.
    if (given.incoming) {
      EXPECT_TRUE(posted.is_null()) << posted.dump();
      EXPECT_TRUE(call);
    } else {
      ASSERT_TRUE(posted.is_object()) << "no call state from Alice";
      EXPECT_EQ(posted.value("action", ""), "cancel") << posted.dump();
      EXPECT_EQ(posted.value("call_id", ""), call_id);
      EXPECT_FALSE(call);
      EXPECT_TRUE(people_.copy().handled_calls.contains(call_id));
    }
    auto state = brelk_->try_lock();
    EXPECT_FALSE((*state)->voice_room);
    EXPECT_FALSE((*state)->voice_pending);
    state.reset();
    // One publish is expected in all three cases, with or without a cancelled ring.
    EXPECT_EQ(neighbours_.publishes, publishes + 1);
    people_.reset();
  }
}

// The state is out of voice before the cancel goes out: a cancel the server makes wait holds neither the
// page nor a join in flight.
TEST_F(VoiceCallExitTest, TheStateIsOutOfVoiceBeforeTheCancelIsSent) {
  const std::string room = room_with_bob();
  (*brelk_->try_lock())->voice_pending = room;
  people_.update([&](people::PeopleState& s) {
    s.call = people::CallRecord{.room = room, .peer = id(bob_), .call_id = "c1"};
  });
  // The refused post makes the client wait on clock_, and that wait is where the hook below can
  // look at a leave that is half done.
  server_.add_fault({.kind = homeserver::Fault::Kind::rate_limit,
                     .path_contains = "/state/org.zorv.brelk.call",
                     .retry_after_ms = 100});
  // Stays empty if no wait happens, and then the comparison with false fails too, so the test
  // cannot pass without having looked.
  std::optional<bool> in_voice_while_waiting;
  clock_.before_wait = [&](int) -> rt::Task<void> {
    auto state = brelk_->try_lock();
    // A lock that cannot be taken counts as still in voice: a leave that held the state while
    // sending would fail here.
    in_voice_while_waiting = !state || (*state)->voice_pending || (*state)->voice_room;
    co_return;
  };
  const std::uint64_t generation = (*brelk_->try_lock())->join_gen;

  ASSERT_TRUE(run(exit_.leave_current_call()));
  EXPECT_EQ(in_voice_while_waiting, false);
  // leave_current_call drops the result of the post, so its own success says nothing about the
  // cancel; the room's state shows that it got through.
  EXPECT_EQ(state(room, "org.zorv.brelk.call", id(alice_)).value("action", ""), "cancel");
  EXPECT_EQ((*brelk_->try_lock())->join_gen, generation + 1);
}

}  // namespace
}  // namespace brelk::app
