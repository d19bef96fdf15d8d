/*
 * Runs the people tasks against a test homeserver, a virtual clock and recording fakes, and checks
 * the state, notices, tones and leaves that result. PeopleTasksTest starts the full set through
 * PeopleTasks and moves time by hand. PeopleEventsTest spawns the event loop alone and feeds it
 * events, so the other tasks' timers play no part. Both use one set of deps that refers to the
 * fixture's members, so a started session is ended before they go. A change made on the server
 * reaches the client's store through sync().
 */
#include "core/people/tasks/people_tasks.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/runtime/test_support.h"
#include "core/rooms/test_step_clock.h"
#include "core/snapshot/store_account.h"
#include "core/state/test_session_host.h"
#include "platform/matrix/sync_context.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::people {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The shell, publisher and voice leave of the tasks: notices, notifications, refresh requests and leaves
// are counted.
class Outside final : public state::testing::QuietNeighbours {
 public:
  // Other events are left out, so a test can compare the whole list of notices with what it
  // expects.
  void emit(std::string_view event, const json& payload) override {
    if (event == "brelk://notice") {
      notices.push_back(payload);
    }
  }
  void request() override { ++refreshes; }
  void show_notification(const shell::Notification& note) override { notifications.push_back(note); }
  bool main_window_exists() override { return window_shown; }
  // Counts the leave and finishes at once; the handle itself is not touched.
  rt::Task<void> leave_voice(std::shared_ptr<state::VoiceSessionHandle>) override {
    ++leaves;
    co_return;
  }
  // In the order sent, which lets tests check sequences such as voice_moving before voice_moved.
  std::vector<std::string> codes() const {
    std::vector<std::string> all;
    for (const json& notice : notices) {
      all.push_back(notice["code"]);
    }
    return all;
  }
  std::vector<json> notices;
  std::vector<shell::Notification> notifications;
  // Stays false in these tests, so the desktop notifications meant for a hidden window do go out.
  bool window_shown = false;
  int refreshes = 0;
  int leaves = 0;
};

// The audio engine's fake host: tones and output uses are recorded.
class RecordedSounds final : public CallSounds {
 public:
  // Succeeds each time, which is why the expected log lines say "output true".
  rt::Task<Result<void>> acquire_output() override {
    ++acquires;
    co_return Result<void>();
  }
  rt::Task<void> release_output() override {
    ++releases;
    co_return;
  }
  void play(CallTone tone) override { tones.push_back(tone); }
  // A fixed number that tests find again as "frames out 7" in the ring's log line.
  std::uint64_t frames_out() const override { return 7; }
  int count(CallTone tone) const { return static_cast<int>(std::ranges::count(tones, tone)); }
  std::vector<CallTone> tones;
  int acquires = 0;
  int releases = 0;
};

// Keeps the subscription changes in order, repeats included, so a change sent again each second
// would show up as extra entries.
class RecordedMedia final : public CallMedia {
 public:
  void set_participant_subscribed(state::VoiceSessionHandle&, const std::string& identity, bool on) override {
    changes.emplace_back(identity, on);
  }
  std::vector<std::pair<std::string, bool>> changes;
};

class RecordedMoves final : public VoiceMoves {
 public:
  rt::Task<Result<void>> move_to(std::string to) override {
    // Noted before the outcome is chosen, so a failing move is recorded too.
    moves.push_back(to);
    if (!fails) {
      co_return Result<void>();
    }
    co_return fail("no such room");
  }
  std::vector<std::string> moves;
  bool fails = false;
};

class FixedPresence final : public OwnPresence {
 public:
  rt::Task<Result<std::string>> own_presence(std::shared_ptr<matrix::Client>) override { co_return answer; }
  // Tests change this between sessions to steer what the presence probe learns.
  std::string answer = "online";
};

// A call with a controllable set of others in it.
class FakeCall final : public state::VoiceSessionHandle {
 public:
  // Built anew at each call from the public fields, so a test can let people come and go in
  // mid-call. A participant gets a state entry when audio_tracks names them, even with an empty
  // list of tracks.
  snapshot::CallFacts call_facts() const override {
    snapshot::CallFacts facts;
    facts.remote_participants = others;
    for (const auto& [identity, tracks] : audio_tracks) {
      facts.participant_states[identity].audio_tracks = tracks;
    }
    return facts;
  }
  void set_muted(bool muted) override { this->muted = muted; }
  std::vector<std::string> others;
  std::map<std::string, std::vector<std::string>> audio_tracks;
  bool muted = false;
};

class PeopleTasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = accounts_.signed_in("alice");
    bob_ = accounts_.signed_in("bob");
    sign_in();
  }
  void sign_in() {
    // try_lock's result is used unchecked here and in the other helpers, so they must run while no
    // task holds the state.
    auto state = *brelk_->try_lock();
    state->client = client_;
    state->account = std::make_shared<snapshot::SnapshotAccount>(
        client_, client_->sync_context()->shared_stores(), *client_->user_id());
  }
  // Clears the client alone; the account stays in place.
  void sign_out() { (*brelk_->try_lock())->client.reset(); }
  void advance(rt::Clock::Duration by) { rt::testing::advance_and_run(clock_, io_, by); }
  std::uint64_t now_ms() const { return state::now_ms(clock_.system_now()); }
  // Puts the record straight into the state, past the event checks, so made-up rooms and users
  // such as "!dm:x" will do.
  void ring(CallRecord call) {
    people_.update([&](PeopleState& s) { s.call = std::move(call); });
  }
  void sync() {
    auto synced = accounts_.run(client_->sync_context()->sync_once(*client_, {.timeout = {}}));
    // A failed assertion leaves this helper, not the test that called it.
    ASSERT_TRUE(synced);
  }
  // A room bob made (a friend room, or a plain one like a server channel) that alice joined.
  std::string shared_room(bool direct) {
    json body = {{"invite", {*client_->user_id()}}};
    // The creation content is what makes the room a friend room for the client. Without it a ring
    // from the room is refused.
    if (direct) {
      body["creation_content"] = {{"org.zorv.brelk.dm", "friend"}};
      body["is_direct"] = true;
    }
    // The order matters: the invite in the creation lets alice join, and the sync then brings the
    // joined room into her store. EXPECT is used because ASSERT can't leave a function that
    // returns a value.
    auto room = accounts_.run(bob_->create_room(body));
    EXPECT_TRUE(room);
    EXPECT_TRUE(accounts_.run(client_->join(*room)));
    sync();
    return *room;
  }
  // The state and the test share the same call, so `others` or `audio_tracks` changed later are
  // what the tasks see next.
  std::shared_ptr<FakeCall> enter_call(const std::string& room) {
    auto call = std::make_shared<FakeCall>();
    auto state = *brelk_->try_lock();
    state->voice = call;
    state->voice_room = room;
    return call;
  }
  std::shared_ptr<state::SessionTasks> start() {
    auto session = std::make_shared<state::SessionTasks>(io_.get_executor());
    tasks_.start_people_tasks(brelk_, client_, session);
    // Lets the new tasks run up to their first wait, so that a later advance() finds their timers
    // set.
    rt::testing::run_ready(io_);
    return session;
  }

  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  boost::asio::io_context io_;
  rt::VirtualClock clock_;
  state::Brelk brelk_ = state::make_brelk();
  std::shared_ptr<matrix::Client> client_;
  std::shared_ptr<matrix::Client> bob_;
  PeopleShared people_;
  Outside outside_;
  RecordedSounds sounds_;
  RecordedMedia media_;
  RecordedMoves moves_;
  FixedPresence presence_;
  friends::DirectRooms direct_;
  servers::ReportedDeletions deletions_;
  std::vector<std::string> lines_;
  // Filled by position. outside_ stands in three places because one object plays the shell, the
  // publisher and the voice leave. The members referred to are declared above, so they exist
  // before deps_ and are destroyed after it.
  PeopleTaskDeps deps_{people_,  outside_,   outside_,
                       sounds_,  presence_,  clock_,
                       outside_, media_,     moves_,
                       direct_,  deletions_, [this](std::string_view line) { lines_.emplace_back(line); }};
  PeopleTasks tasks_{deps_};
};

TEST_F(PeopleTasksTest, ASignOutAndQuickSignInLeavesOneSetOfTasks) {
  auto first = start();
  // The ring loop, the event loop, the start-up upkeep and the call watch.
  EXPECT_EQ(first->running(), 4U);
  // Signed out and in again within one ring cycle: the first session's tasks end with it.
  first->end();
  auto second = start();
  EXPECT_EQ(first->running(), 0U);
  EXPECT_EQ(second->running(), 4U);

  ring({.room = "!dm:x", .peer = "@bob:x", .call_id = "c1", .since = now_ms(), .incoming = true});
  // The short step lets the ring loop find the call and ring once. The next 5.2 s hold two more
  // rings, 2.6 s apart, which makes three; a second set of tasks would add its own to the count.
  advance(200ms);
  advance(5200ms);
  EXPECT_EQ(sounds_.count(CallTone::Ringtone), 3)
      << "one ring at 0, 2.6 and 5.2 s: no second set rings beside it";
  second->end();
}

TEST_F(PeopleTasksTest, AStartForgetsWhatTheLastSessionLeftInThePeopleState) {
  // Sets leftovers by hand. Were the handled id "old" to survive the start, a ring with that id
  // would be ignored in the new session.
  people_.update([](PeopleState& s) {
    s.call = CallRecord{.room = "!dm:x", .peer = "@bob:x", .call_id = "old"};
    s.server_muted_room = "!v:x";
    s.presence_known = true;
    s.handled_calls.insert("old");
  });
  auto session = start();
  const PeopleState now = people_.copy();
  EXPECT_FALSE(now.call);
  EXPECT_FALSE(now.server_muted_room);
  EXPECT_FALSE(now.presence_known);
  EXPECT_TRUE(now.handled_calls.empty());
  session->end();
}

TEST_F(PeopleTasksTest, AnIncomingRingHoldsTheOutputAndSaysSoUntilTheCallGoes) {
  auto session = start();
  ring({.room = "!dm:x", .peer = "@bob:x", .call_id = "c1", .since = now_ms(), .incoming = true});
  advance(200ms);
  // The whole list is compared, so one ring must have written exactly one line.
  EXPECT_EQ(lines_, std::vector<std::string>{"brelk: ring incoming (output true, dnd false, frames out 7)"});
  (*brelk_->try_lock())->ui_prefs.dnd = true;
  // One ring cycle later the loop reports again with the new setting, while the tone count stays
  // at 1.
  advance(2600ms);
  EXPECT_EQ(sounds_.count(CallTone::Ringtone), 1) << "do not disturb leaves the sound out";
  EXPECT_EQ(lines_.back(), "brelk: ring incoming (output true, dnd true, frames out 7)");
  // The output is taken once and kept between rings, and given back when the call goes.
  EXPECT_EQ(sounds_.acquires, 1);
  people_.update([](PeopleState& s) { s.call.reset(); });
  advance(200ms);
  EXPECT_EQ(lines_.back(), "brelk: ring stopped");
  EXPECT_EQ(sounds_.releases, 1);
  // Without a client three of the four tasks end. The event loop takes no part in that, as it
  // waits on a channel whose sender the registered handlers still hold.
  sign_out();
  advance(3s);
  EXPECT_EQ(session->running(), 1U) << "only the event task is left, until its handlers go";
  session->end();
}

TEST_F(PeopleTasksTest, ACallerAloneInTheCallHearsTheRingbackUntilAnswered) {
  auto session = start();
  // In the call with nobody else there, which together with an outgoing record makes the user a
  // waiting caller.
  auto call = enter_call("!dm:x");
  ring({.room = "!dm:x", .peer = "@bob:x", .call_id = "c1", .since = now_ms(), .incoming = false});
  // The first ringback falls within these 200 ms and the second within the 4 s after them.
  advance(200ms);
  advance(4000ms);
  EXPECT_EQ(sounds_.count(CallTone::Ringback), 2);
  EXPECT_EQ(sounds_.acquires, 0) << "the call holds the output itself";
  // Another participant in an outgoing call counts as the answer: the record goes and the answered
  // tone plays once.
  call->others = {"bob-device"};
  advance(1000ms);
  EXPECT_FALSE(people_.copy().call) << "answered";
  EXPECT_EQ(sounds_.count(CallTone::Answered), 1);
  EXPECT_NE(std::ranges::find(lines_, "brelk: call answered"), lines_.end());
  session->end();
}

TEST_F(PeopleTasksTest, AnUnansweredCallEndsAfter45SecondsAndAnOutgoingOneSaysSo) {
  struct Case {
    bool incoming;
    std::vector<std::string> codes;
  };
  // The fakes are shared by both cases, so the notices are cleared by hand; the people state is
  // reset by start().
  for (const Case& c : {Case{true, {}}, Case{false, {"call_no_answer"}}}) {
    outside_.notices.clear();
    auto session = start();
    // A room text that is no room id: the cancel is skipped, so nothing leaves the virtual clock's thread.
    ring({.room = "dm", .peer = "@bob:localhost", .call_id = "c", .since = now_ms(), .incoming = c.incoming});
    // Shows the edge: after 45 s the record is still there, a second later it is gone. The ring
    // that came in ends without a notice, the outgoing one with call_no_answer.
    advance(45s);
    EXPECT_TRUE(people_.copy().call) << "still ringing at 45 s";
    advance(1s);
    EXPECT_FALSE(people_.copy().call);
    EXPECT_EQ(outside_.codes(), c.codes);
    if (!c.codes.empty()) {
      EXPECT_EQ(outside_.notices[0]["args"], (json{{"room", "dm"}, {"who", "bob"}}));
    }
    session->end();
  }
}

TEST_F(PeopleTasksTest, APartnerWhoLeftEndsTheCallAfterThreeSecondsAloneAndTheCallerLeaves) {
  // A friend room, because the call is to end as a one-to-one call does.
  const std::string room = shared_room(true);
  auto session = start();
  auto call = enter_call(room);
  // Bob is seen in the call for a second before he goes, which sets this apart from a caller who
  // has been alone from the start.
  call->others = {"bob-device"};
  advance(1s);
  call->others.clear();
  advance(3s);
  EXPECT_EQ(outside_.codes(), std::vector<std::string>{"call_ended"});
  EXPECT_EQ(sounds_.count(CallTone::Ended), 1);
  // The ended tone comes first and the leave follows within these 1.9 s, so the user can hear the
  // cue before the call closes.
  advance(1900ms);
  EXPECT_EQ(outside_.leaves, 1);
  EXPECT_FALSE((*brelk_->try_lock())->voice_room);
  session->end();
}

TEST_F(PeopleTasksTest, ModeratorMutesChangeSubscriptionsOnlyWhenTheyChangeAndNeverUndoDeafen) {
  const std::string room = shared_room(false);
  auto session = start();
  auto call = enter_call(room);
  call->others = {"bob-device"};
  {
    auto state = *brelk_->try_lock();
    // Ties the media identity to the Matrix user. The mute is stored under the user's id, while
    // subscriptions are changed by identity, so without this entry the mute would find nobody in
    // the call.
    state->participant_user_ids["bob-device"] = *bob_->user_id();
    // Deafened from the start, so a task that set subscriptions again at each look would be caught
    // by the empty list below.
    state->deafened = true;
  }
  advance(2s);
  EXPECT_TRUE(media_.changes.empty()) << "nothing sent while nothing changes, deafened or not";

  const std::string type = "org.zorv.brelk.voice_mute";
  // Written by bob, who made the room; the state key is "u:" and the id of the muted user. The
  // sync puts the event into alice's store, where the tasks can find it.
  auto mute = [&](const std::string& user, bool muted) {
    json content = {{"muted", muted}};
    ASSERT_TRUE(accounts_.run(bob_->send_state(room, type, "u:" + user, content)));
    sync();
  };
  mute(*bob_->user_id(), true);
  mute(*client_->user_id(), true);
  // Long enough for several looks at the same mutes. Bob's mute yields one subscription change,
  // while alice's own mute acts on her microphone and gives the notice.
  advance(3s);
  EXPECT_EQ(media_.changes, (std::vector<std::pair<std::string, bool>>{{"bob-device", false}}))
      << "one unsubscribe, not undone every second for a deafened user";
  EXPECT_TRUE(call->muted);
  EXPECT_TRUE((*brelk_->try_lock())->mic_muted);
  EXPECT_EQ(people_.copy().server_muted_room, room);
  EXPECT_EQ(outside_.codes(), std::vector<std::string>{"server_muted"});

  // Lifting both mutes adds one change, so the list grows from 1 to 2, and the room is no longer
  // noted as server-muted.
  mute(*bob_->user_id(), false);
  mute(*client_->user_id(), false);
  advance(2s);
  EXPECT_EQ(media_.changes.size(), 2U);
  EXPECT_EQ(media_.changes.back(), (std::pair<std::string, bool>{"bob-device", true}));
  EXPECT_EQ(outside_.codes().back(), "server_unmuted");
  EXPECT_FALSE(people_.copy().server_muted_room);
  session->end();
}

// A member muted for everyone stays unheard on each new track: one published after the mute, and one
// published again after he left the call and came back.
TEST_F(PeopleTasksTest, AMemberMutedForEveryoneStaysUnheardOnEachNewTrack) {
  const std::string room = shared_room(false);
  auto session = start();
  auto call = enter_call(room);
  call->others = {"bob-device"};
  call->audio_tracks["bob-device"] = {};  // in the call, his microphone not yet published
  (*brelk_->try_lock())->participant_user_ids["bob-device"] = *bob_->user_id();
  advance(1s);
  json content = {{"muted", true}};
  ASSERT_TRUE(
      accounts_.run(bob_->send_state(room, "org.zorv.brelk.voice_mute", "u:" + *bob_->user_id(), content)));
  sync();
  // The mute already yields one unsubscribe for bob, although he has no track yet.
  advance(2s);
  const std::pair<std::string, bool> unsubscribe{"bob-device", false};
  EXPECT_EQ(media_.changes, (std::vector{unsubscribe}));

  // A track id not seen before calls for the unsubscribe again: the list goes from one entry to
  // two and then has to stay there.
  call->audio_tracks["bob-device"] = {"TR_mic"};
  advance(2s);
  EXPECT_EQ(media_.changes, (std::vector{unsubscribe, unsubscribe}))
      << "the microphone published after the mute";
  advance(2s);
  EXPECT_EQ(media_.changes.size(), 2U) << "nothing more while nothing changes";

  // Two seconds with bob absent let the tasks see him gone. He comes back with another track id,
  // and the third entry shows that the mute still holds.
  call->others.clear();
  call->audio_tracks.clear();
  advance(2s);
  call->others = {"bob-device"};
  call->audio_tracks["bob-device"] = {"TR_mic_again"};
  advance(2s);
  EXPECT_EQ(media_.changes, (std::vector{unsubscribe, unsubscribe, unsubscribe})) << "back in the call";
  session->end();
}

TEST_F(PeopleTasksTest, TheStartUpUpkeepLeavesDeletedRoomsAndLetsEveryMemberPin) {
  // A deleted channel of bob's and a group of alice's made without the pinning level.
  const std::string deleted = shared_room(false);
  json marker = {{"by", *bob_->user_id()}};
  ASSERT_TRUE(accounts_.run(bob_->send_state(deleted, "org.zorv.brelk.deleted", "", marker)));
  // Alice makes this group herself and so may change its power levels.
  json group = {{"creation_content", {{"org.zorv.brelk.dm", "group"}}}, {"invite", {*bob_->user_id()}}};
  auto own = accounts_.run(client_->create_room(group));
  ASSERT_TRUE(own);
  // Made by bob and marked as a group afterwards, so alice sees a group whose levels she has no
  // right to change.
  const std::string bobs_group = shared_room(false);
  json kind = {{"kind", "group"}};
  ASSERT_TRUE(accounts_.run(bob_->send_state(bobs_group, "org.zorv.brelk.dm", "", kind)));
  sync();

  // Records the waits, so the upkeep can run to its end in one go and its delay can be checked as
  // a value: a single wait of 3 s.
  rooms::testing::StepClock steps;
  // The same fakes as deps_, apart from the clock and a log line sink that drops its text.
  PeopleTaskDeps deps{people_,  outside_, outside_, sounds_, presence_,  steps,
                      outside_, media_,   moves_,   direct_, deletions_, [](std::string_view) {}};
  accounts_.run(run_startup_upkeep(deps, brelk_, client_));
  EXPECT_EQ(steps.waits(), std::vector<std::chrono::milliseconds>{3000ms});
  EXPECT_TRUE(people_.copy().presence_known);
  // Reads the membership from the server's own data, not from alice's store, which has not been
  // synced since the upkeep.
  auto members = [&](const std::string& room) {
    return server_.with_world([&](homeserver::World& world) -> std::string {
      const json* event = world.state_event(room, "m.room.member", *client_->user_id());
      return event ? (*event)["content"].value("membership", "") : "";
    });
  };
  // Gives null when the room sets no level of its own for pinning, which is what tells the
  // untouched group from the changed one.
  auto pin_level = [&](const std::string& room) {
    return server_.with_world([&](homeserver::World& world) -> json {
      const json* event = world.state_event(room, "m.room.power_levels", "");
      return event ? (*event)["content"]["events"].value("m.room.pinned_events", json()) : json();
    });
  };
  EXPECT_EQ(members(deleted), "leave");
  // Level 0 is what a member has by default, so with it each member may pin.
  EXPECT_EQ(pin_level(*own), 0);
  EXPECT_EQ(pin_level(bobs_group), json()) << "a room whose levels the user may not change is left alone";
  EXPECT_GE(outside_.refreshes, 2);
}

TEST_F(PeopleTasksTest, ThePresenceProbeTrustsAnyPresenceButOffline) {
  for (const auto& [answer, known] :
       std::vector<std::pair<std::string, bool>>{{"offline", false}, {"unavailable", true}}) {
    presence_.answer = answer;
    auto session = start();
    // One millisecond short of the 3 s wait the answer is still open; the next step completes it.
    // start() resets presence_known, so the second case does not inherit a result from the first.
    advance(2999ms);
    EXPECT_FALSE(people_.copy().presence_known);
    advance(1ms);
    EXPECT_EQ(people_.copy().presence_known, known) << answer;
    session->end();
  }
}

class PeopleEventsTest : public PeopleTasksTest {
 protected:
  void SetUp() override {
    // The base has to come first: the event loop reads the client and account that it puts into
    // the state.
    PeopleTasksTest::SetUp();
    // Moves the receiver away, so a fixture can run one event loop. The session is passed on as a
    // weak pointer.
    session_->spawn(run_people_events(deps_, brelk_, std::move(receiver_), session_), "events");
  }
  void TearDown() override { session_->end(); }
  void send(session::PeopleEvent event) {
    sender_.send(std::move(event));
    // Runs what is ready, so the effects that need no timer can be checked as soon as send()
    // returns.
    rt::testing::run_ready(io_);
  }
  // Sent by bob and stamped with the present virtual time, so it passes the age check unless a
  // test changes `ts`.
  session::CallEvent call(const std::string& room, const std::string& action, const std::string& id) {
    return session::CallEvent{
        .room = room, .sender = *bob_->user_id(), .action = action, .call_id = id, .ts = now_ms()};
  }

  std::shared_ptr<state::SessionTasks> session_ = std::make_shared<state::SessionTasks>(io_.get_executor());
  // Must be declared before receiver_, whose initialiser replaces this first sender with the one
  // that belongs to its own channel. In the other order the events would go to a channel that
  // nobody reads.
  rt::UnboundedSender<session::PeopleEvent> sender_ = rt::unbounded<session::PeopleEvent>().first;
  rt::UnboundedReceiver<session::PeopleEvent> receiver_ = [this] {
    auto [sender, receiver] = rt::unbounded<session::PeopleEvent>();
    sender_ = std::move(sender);
    return std::move(receiver);
  }();
};

TEST_F(PeopleEventsTest, ARingFromTheFriendRingsAndNotifiesWhileTheWindowIsHidden) {
  const std::string room = shared_room(true);
  (*brelk_->try_lock())->prefs.lang = "ru";
  send(call(room, "ring", "c1"));
  // Taken as a copy, so it still describes the ring after the cancel below clears the record.
  const auto current = people_.copy().call;
  ASSERT_TRUE(current);
  EXPECT_TRUE(current->incoming);
  EXPECT_EQ(current->peer, *bob_->user_id());
  EXPECT_FALSE(current->group);
  // A one-to-one call has no group title, which reaches the page as null and not as a missing key.
  EXPECT_EQ(outside_.notices.at(0),
            (json{{"code", "call_ring"},
                  {"args", {{"room", room}, {"who", "bob"}, {"group", nullptr}, {"video", false}}}}));
  ASSERT_EQ(outside_.notifications.size(), 1U);
  EXPECT_EQ(outside_.notifications[0].title, "bob — звонок");
  EXPECT_EQ(outside_.notifications[0].extra["room"], room);

  // Alice is not in the room, so bob's cancel clears the ring and is told as a missed call.
  send(call(room, "cancel", "c1"));
  EXPECT_FALSE(people_.copy().call);
  EXPECT_EQ(outside_.codes(), (std::vector<std::string>{"call_ring", "call_missed"}));
}

TEST_F(PeopleEventsTest, ARingFromAServerChannelStaleOrClosedRingsAreIgnored) {
  const std::string channel = shared_room(false);
  const std::string room = shared_room(true);
  send(call(channel, "ring", "c1"));
  EXPECT_FALSE(people_.copy().call) << "a channel member cannot ring the user";
  auto stale = call(room, "ring", "c2");
  // One millisecond beyond 45 s, to test the edge of the age check.
  stale.ts = now_ms() - 45'001;
  send(stale);
  // Marks the call as dealt with before its ring arrives, as when the ring comes late.
  people_.update([](PeopleState& s) { s.handled_calls.insert("c3"); });
  send(call(room, "ring", "c3"));
  EXPECT_FALSE(people_.copy().call);
  EXPECT_TRUE(outside_.notices.empty());
}

TEST_F(PeopleEventsTest, OthersDeletionsAreToldOnceAndTheUsersOwnNever) {
  const std::string theirs = shared_room(false);
  const std::string own = shared_room(false);
  // Both rooms get the same name event and marker, so the entry in deletions_ is what sets them
  // apart.
  for (const std::string& room : {theirs, own}) {
    json name = {{"name", room == own ? "mine" : "general"}};
    ASSERT_TRUE(accounts_.run(bob_->send_state(room, "m.room.name", "", name)));
    json marker = {{"deleted", true}, {"ts", 1}};
    ASSERT_TRUE(accounts_.run(bob_->send_state(room, "org.zorv.brelk.deleted", "", marker)));
  }
  sync();
  // What the server commands note before they delete.
  deletions_.insert(own);
  // The second round sends the same changes again and must add no notice.
  for (int twice = 0; twice < 2; ++twice) {
    send(session::RoomChanged{theirs});
    send(session::RoomChanged{own});
  }
  // The rooms are plain ones and not spaces, hence channel_deleted.
  ASSERT_EQ(outside_.codes(), std::vector<std::string>{"channel_deleted"});
  EXPECT_EQ(outside_.notices[0]["args"], (json{{"room", theirs}, {"name", "general"}}));
}

TEST_F(PeopleEventsTest, ADeclineEndsTheOwnOneToOneCallWithTheDeclinedCue) {
  const std::string room = shared_room(true);
  // Nobody else is in this call, so after the decline the user is alone and the cue can end in a
  // leave.
  enter_call(room);
  // An outgoing record: a decline from bob on an incoming one would change nothing.
  ring({.room = room, .peer = *bob_->user_id(), .call_id = "c1", .since = now_ms(), .incoming = false});
  send(call(room, "decline", "c1"));
  EXPECT_FALSE(people_.copy().call);
  EXPECT_EQ(outside_.codes(), std::vector<std::string>{"call_declined"});
  EXPECT_EQ(sounds_.count(CallTone::Declined), 1);
  advance(1900ms);
  EXPECT_EQ(outside_.leaves, 1) << "still alone after the cue: out of the call";
}

TEST_F(PeopleEventsTest, AModeratorMovesTheUserWithinTheServerElseTheUserIsRemoved) {
  auto make = [&](json body) {
    body["invite"] = {*client_->user_id()};
    auto room = accounts_.run(bob_->create_room(body));
    EXPECT_TRUE(room);
    EXPECT_TRUE(accounts_.run(client_->join(*room)));
    return *room;
  };
  const std::string space = make({{"creation_content", {{"type", "m.space"}}}});
  const std::string lobby =
      make({{"creation_content", {{"type", "org.zorv.brelk.voice"}}}, {"name", "Lobby"}});
  const std::string stage =
      make({{"creation_content", {{"type", "org.zorv.brelk.voice"}}}, {"name", "Stage"}});
  const std::string child = "m.space.child";
  // The space must list both rooms as children, for that is what makes the move one within the
  // same server.
  for (const std::string& room : {lobby, stage}) {
    json via = {{"via", {"localhost"}}};
    ASSERT_TRUE(accounts_.run(bob_->send_state(space, child, room, via)));
  }
  sync();
  enter_call(lobby);
  (*brelk_->try_lock())->prefs.lang = "ru";
  const std::string me = *client_->user_id();
  const std::string bob = *bob_->user_id();

  // The fields are the room, the user concerned, the sender and the target. Carol is not the
  // signed-in user, so the event is dropped.
  send(session::VoiceKick{lobby, "@carol:localhost", bob, stage});
  EXPECT_TRUE(outside_.notices.empty()) << "about someone else";
  send(session::VoiceKick{lobby, me, bob, stage});
  EXPECT_EQ(moves_.moves, std::vector<std::string>{stage});
  EXPECT_EQ(outside_.codes(), (std::vector<std::string>{"voice_moving", "voice_moved"}));
  EXPECT_EQ(outside_.notices[1]["args"], (json{{"by", "bob"}, {"to", "voice:" + stage}, {"name", "Stage"}}));

  // RecordedMoves leaves the app state as it was, so the user still counts as in the lobby and the
  // second kick matches again. This time the move fails and the kick ends as a removal.
  moves_.fails = true;
  send(session::VoiceKick{lobby, me, bob, stage});
  EXPECT_EQ(outside_.codes().back(), "voice_ended");
  EXPECT_EQ(outside_.notices.back()["args"], (json{{"reason", "kicked"}, {"by", "bob"}}));
  EXPECT_EQ(outside_.leaves, 1);
  EXPECT_FALSE((*brelk_->try_lock())->voice_room);
  // One in total: the successful move before sent notices to the page but no desktop notification.
  ASSERT_EQ(outside_.notifications.size(), 1U);
  EXPECT_EQ(outside_.notifications[0].body, "bob убрал(а) вас из разговора.");
}

TEST_F(PeopleEventsTest, PresenceAndFriendRequestsReachThePage) {
  send(session::PresenceChanged{"@bob:x", "online", std::nullopt, std::nullopt, false});
  EXPECT_TRUE(people_.copy().presence_known);
  (*brelk_->try_lock())->prefs.lang = "en";
  // The name is two spaces, so the text falls back on the user id and says "bob".
  send(session::FriendInvite{"!r:x", "@bob:x", "  "});
  EXPECT_EQ(outside_.notices.back(),
            (json{{"code", "friend_request"}, {"args", {{"room", "!r:x"}, {"who", "bob"}}}}));
  ASSERT_EQ(outside_.notifications.size(), 1U);
  EXPECT_EQ(outside_.notifications[0].title, "Friend request");
  EXPECT_EQ(outside_.notifications[0].body, "bob wants to be your friend.");
}

}  // namespace
}  // namespace brelk::people
