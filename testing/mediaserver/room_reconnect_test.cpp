// A session the server will not resume: the client joins again, publishes its tracks again and hears the
// others again; and how often it tries before it gives up.
#include <atomic>
#include <functional>

#include "testing/mediaserver/room_test_fixture.h"

namespace brelk::mediaserver {
namespace {

// Takes rooms through the loss of their session against a server double told to refuse, drop or
// stay silent, and checks what both sides see and hear afterwards. The fixture's server_ is the
// lever, seen_ keeps events that came before they were waited for, and clock_ decides whose time
// the reconnect waits by. A virtual clock has to be in clock_ before join, which hands it to the
// room; from then on the room's waits end when the test advances it. Refusals are set before the
// socket is dropped, so that no attempt slips through.
class RoomReconnectTest : public RoomTest {
 protected:
  void lose_alice_for_good();
};

// Judges a stream by its newest sound: it listens to 60 frames of 10 ms and measures the last 30,
// so a gap or noise at the start does not count. The ASSERT leaves this helper but not the calling
// test.
void expect_tone(RemoteAudioStream& stream, double frequency) {
  // Frames queued earlier could still carry the tone from before a reconnect, so they are thrown
  // away first.
  while (stream.try_next()) {
  }
  const auto heard = listen(stream, 60);
  ASSERT_GE(heard.size(), 60u * kSamplesPer10ms);
  // Stepping back 30 frames from the end is valid because the ASSERT above has ensured at least
  // 60.
  const std::span tail(heard.end() - 30 * kSamplesPer10ms, heard.end());
  EXPECT_GT(test_support::rms(tail), 0.2);
  EXPECT_NEAR(test_support::dominant_frequency(tail), frequency, 30.0);
}

// A short name of the events that tell the story of a reconnect, "" for the others.
std::string story_of(const RoomEvent& e) {
  if (std::holds_alternative<event::Reconnecting>(e))
    return "reconnecting";
  if (std::holds_alternative<event::Reconnected>(e))
    return "reconnected";
  if (auto* left = std::get_if<event::ParticipantDisconnected>(&e))
    return "left " + left->participant.identity;
  if (auto* came = std::get_if<event::ParticipantConnected>(&e))
    return "joined " + came->participant.identity;
  if (std::holds_alternative<event::Disconnected>(e))
    return "disconnected";
  return "";
}

// One way to make Alice lose her session, with the reason Bob must then be given for her leaving.
struct Trigger {
  std::string name;
  std::function<void(MediaServer&)> demand;
  DisconnectReason seen_by_others;
  // GoogleTest finds this through argument-dependent lookup and prints the name instead of the
  // bytes of the struct.
  friend void PrintTo(const Trigger& t, std::ostream* out) { *out << t.name; }
};

// RoomTest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class FullReconnectTest : public RoomTest, public ::testing::WithParamInterface<Trigger> {};

TEST_P(FullReconnectTest, BothSidesHearEachOtherAgainInANewSession) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  auto alice_track = a->publish_audio({});
  auto bob_track = b->publish_audio({});
  ASSERT_TRUE(alice_track && bob_track);
  // The players run through the reconnect and push into the same track objects, so sound in the
  // new session shows that those objects still work. Declared after the rooms, they stop and join
  // before the rooms are destroyed.
  auto alice_plays = play_until_stopped(*alice_track, 1000.0);
  auto bob_plays = play_until_stopped(*bob_track, 600.0);
  // Copied now, because the same track object reports another sid after the reconnect.
  const std::string alice_sid = (*alice_track)->sid();
  const std::string bob_sid = (*bob_track)->sid();
  const auto subscribed_to = [](const std::string& sid) {
    // Captures sid by value, since the outer parameter is gone by the time the predicate runs.
    return [sid](const event::TrackSubscribed& e) { return e.publication.sid == sid; };
  };
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*b, subscribed_to(alice_sid)));
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*a, subscribed_to(bob_sid)));
  // The tones lie 400 Hz apart and the tolerance is 30 Hz, so a client that heard its own track
  // would fail.
  expect_tone(*b->remote_audio(alice_sid), 1000.0);
  expect_tone(*a->remote_audio(bob_sid), 600.0);
  const std::string old_session = a->local_participant().sid;
  // Forgets the first session's events. Bob's track keeps its sid, so an old TrackSubscribed left
  // here could satisfy the wait for the new one.
  seen_.clear();
  while (a->next_event(0ms)) {
  }

  GetParam().demand(*server_);

  std::vector<std::string> story;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline && (story.empty() || story.back() != "reconnected")) {
    if (auto e = a->next_event(50ms)) {
      if (auto told = story_of(*e); !told.empty())
        story.push_back(told);
      // Kept for wait_for: the new subscription to Bob's track may arrive while the story is still
      // being collected.
      seen_[a.get()].push_back(std::move(*e));
    }
  }
  // Bob never left, yet Alice sees him go and come back, because her new session builds its list
  // of participants afresh.
  EXPECT_EQ(story, (std::vector<std::string>{"reconnecting", "left @bob:x", "joined @bob:x", "reconnected"}));

  // A new session: another participant sid, and our track under the sid the server gave it now.
  EXPECT_NE(a->local_participant().sid, old_session);
  const std::string alice_new_sid = (*alice_track)->sid();
  EXPECT_NE(alice_new_sid, alice_sid);
  const auto own = a->local_participant().tracks;
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].sid, alice_new_sid);
  // Alice joined first but is now listed after Bob, as her place is that of the new join.
  EXPECT_EQ(server_->participants("!voice:x"), (std::vector<std::string>{"@bob:x", "@alice:x"}));

  auto left = wait_for<event::ParticipantDisconnected>(
      *b, [](const auto& e) { return e.participant.identity == "@alice:x"; });
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->reason, GetParam().seen_by_others);
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*b, subscribed_to(alice_new_sid)));
  // Bob's own session was not touched, so his track is found under its old sid.
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*a, subscribed_to(bob_sid)));
  auto at_bob = b->remote_audio(alice_new_sid);
  auto at_alice = a->remote_audio(bob_sid);
  ASSERT_TRUE(at_bob && at_alice);
  expect_tone(*at_bob, 1000.0);
  expect_tone(*at_alice, 600.0);
}

INSTANTIATE_TEST_SUITE_P(Triggers, FullReconnectTest,
                         ::testing::Values(Trigger{"LeaveWithReconnect",
                                                   [](MediaServer& s) {
                                                     s.demand_full_reconnect("@alice:x");
                                                   },
                                                   DisconnectReason::server_shutdown},
                                           Trigger{"ResumeRefused",
                                                   [](MediaServer& s) {
                                                     // The refusal comes before the drop, or the resume
                                                     // could succeed first. New joins are still accepted,
                                                     // and Alice's replaces the session she left behind,
                                                     // hence duplicate_identity.
                                                     s.refuse_resumes(true);
                                                     s.drop_signal("@alice:x");
                                                   },
                                                   DisconnectReason::duplicate_identity}),
                         [](const auto& test) { return test.param.name; });

// Bob joins without automatic subscription, so hearing Alice again depends on the room repeating
// his own request. His muted track checks the same for the mute state.
TEST_F(RoomReconnectTest, ANewSessionAsksForWhatTheOldOneHad) {
  auto a = join("@alice:x");
  auto b = join("@bob:x", nullptr, false);
  ASSERT_TRUE(a && b);
  auto alice_track = a->publish_audio({});
  ASSERT_TRUE(alice_track.has_value());
  auto alice_plays = play_until_stopped(*alice_track, 1000.0);
  const std::string alice_sid = (*alice_track)->sid();
  ASSERT_TRUE(wait_for<event::TrackPublished>(*b));
  ASSERT_TRUE(b->set_subscribed(alice_sid, true).has_value());
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*b));
  auto bob_track = b->publish_audio({});
  ASSERT_TRUE(bob_track.has_value());
  ASSERT_TRUE(b->set_muted((*bob_track)->sid(), true).has_value());

  server_->demand_full_reconnect("@bob:x");
  ASSERT_TRUE(wait_for<event::Reconnected>(*b));
  // Subscribed again without being asked, and the muted track came back muted.
  ASSERT_TRUE(
      wait_for<event::TrackSubscribed>(*b, [&](const auto& e) { return e.publication.sid == alice_sid; }));
  auto stream = b->remote_audio(alice_sid);
  ASSERT_NE(stream, nullptr);
  expect_tone(*stream, 1000.0);
  const std::string bob_new_sid = (*bob_track)->sid();
  // Matching on the new sid passes over the announcement of Bob's first publication, which Alice
  // may not have read yet.
  auto seen =
      wait_for<event::TrackPublished>(*a, [&](const auto& e) { return e.publication.sid == bob_new_sid; });
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(seen->publication.muted);
  EXPECT_TRUE(b->set_muted(bob_new_sid, false).has_value());
}

// Waits (in real time) until the room's reconnect sleeps on the virtual clock.
bool sleeping(const rt::VirtualClock& clock) {
  // The limit is in real time, as the virtual clock stands still until the test advances it.
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (clock.sleepers() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  return clock.sleepers() > 0;
}

// Alice's socket drops while the server will neither resume her session nor take a new join.
void RoomReconnectTest::lose_alice_for_good() {
  // Both refusals are in place before the socket drops, so the first attempt already meets them.
  server_->refuse_resumes(true);
  server_->refuse_joins(true);
  server_->drop_signal("@alice:x");
}

TEST_F(RoomReconnectTest, AttemptsComeFiveSecondsApartAndStopWhenOneSucceeds) {
  // Declared before the rooms, so it outlives them: they hold a pointer to it.
  rt::VirtualClock clock;
  clock_ = &clock;
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  lose_alice_for_good();
  ASSERT_TRUE(wait_for<event::Reconnecting>(*a));
  // The resume and the first new join are tried at once; then the room waits.
  ASSERT_TRUE(sleeping(clock));
  EXPECT_EQ(clock.next_deadline(), clock.now() + 5s);
  clock.advance(5s);
  ASSERT_TRUE(sleeping(clock));
  EXPECT_FALSE(wait_for<event::Reconnected>(*a, 300ms));
  // Resumes are still refused, so the attempt that succeeds is a new join.
  server_->refuse_joins(false);
  // Four of the five seconds must not be enough; the one that follows completes the wait and sets
  // off the attempt.
  clock.advance(4s);
  EXPECT_FALSE(wait_for<event::Reconnected>(*a, 300ms));
  clock.advance(1s);
  ASSERT_TRUE(wait_for<event::Reconnected>(*a));
  EXPECT_EQ(clock.sleepers(), 0u);
  ASSERT_TRUE(a->send_data({.payload = "back", .topic = "t"}).has_value());
  auto data = wait_for<event::DataReceived>(*b);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->message.payload, "back");
}

// The count is 2 + 8 = 10 attempts, over 8 × 5 = 40 s of virtual time.
TEST_F(RoomReconnectTest, AfterTenFailedAttemptsTheRoomIsDisconnected) {
  rt::VirtualClock clock;
  clock_ = &clock;
  auto a = join("@alice:x");
  ASSERT_TRUE(a);
  lose_alice_for_good();
  ASSERT_TRUE(wait_for<event::Reconnecting>(*a));
  // Two attempts at once, then one after each of eight waits.
  for (int wait = 0; wait < 8; ++wait) {
    ASSERT_TRUE(sleeping(clock)) << "wait " << wait;
    EXPECT_FALSE(wait_for<event::Disconnected>(*a, 0ms));
    clock.advance(5s);
  }
  auto ended = wait_for<event::Disconnected>(*a);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->reason, DisconnectReason::signal_close);
  EXPECT_EQ(clock.sleepers(), 0u);
  // With no time to wait, this looks through the events kept while waiting for Disconnected, so a
  // Reconnected that came before the end would be found.
  EXPECT_FALSE(wait_for<event::Reconnected>(*a, 0ms));
}

TEST_F(RoomReconnectTest, ClosingDuringTheWaitEndsTheReconnect) {
  rt::VirtualClock clock;
  clock_ = &clock;
  auto a = join("@alice:x");
  ASSERT_TRUE(a);
  lose_alice_for_good();
  ASSERT_TRUE(sleeping(clock));
  const auto before = std::chrono::steady_clock::now();
  // Nobody advances the clock here, so close itself has to wake the sleeping reconnect.
  a->close();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_EQ(clock.sleepers(), 0u);
}

// A reconnect waiting on a server that has gone quiet, and how the test knows it waits.
struct QuietServer {
  std::string name;
  std::function<void(MediaServer&)> go_quiet;
  std::function<bool(MediaServer&)> waited_on;
  friend void PrintTo(const QuietServer& q, std::ostream* out) { *out << q.name; }
};

class CloseDuringReconnectTest : public RoomTest, public ::testing::WithParamInterface<QuietServer> {};

TEST_P(CloseDuringReconnectTest, CloseGivesUpOnTheServerAtOnce) {
  rt::VirtualClock clock;
  clock_ = &clock;
  auto a = join("@alice:x");
  ASSERT_TRUE(a);
  // Gives the reconnect a track to publish again, which is the request left unanswered in the
  // second case.
  ASSERT_TRUE(a->publish_audio({}).has_value());
  GetParam().go_quiet(*server_);
  // Closing before the server has seen the request would test an ordinary close, not one during
  // the wait.
  ASSERT_TRUE(eventually([&] { return GetParam().waited_on(*server_); }));

  // The room waits up to its connect time-out for each answer, and none of the clock's time passes.
  const auto before = std::chrono::steady_clock::now();
  a->close();
  // The join set the connect time-out to kPatience, so a close that sat out the whole wait would
  // overrun half of it.
  EXPECT_LT(std::chrono::steady_clock::now() - before, kPatience / 2);
  EXPECT_EQ(clock.sleepers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Waits, CloseDuringReconnectTest,
                         ::testing::Values(QuietServer{"UnansweredResume",
                                                       [](MediaServer& s) {
                                                         s.hold_resumes(true);
                                                         s.drop_signal("@alice:x");
                                                       },
                                                       [](MediaServer& s) { return s.held_resumes() == 1; }},
                                           QuietServer{"UnansweredTrackAgain",
                                                       [](MediaServer& s) {
                                                         // Set after the first publication was answered, so
                                                         // the one request counted is the repeat made by the
                                                         // new session.
                                                         s.ignore_track_requests(true);
                                                         s.demand_full_reconnect("@alice:x");
                                                       },
                                                       [](MediaServer& s) {
                                                         return s.ignored_track_requests() == 1;
                                                       }}),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace brelk::mediaserver
