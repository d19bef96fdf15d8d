// What the server does to a session (unpublishing, refreshing, moving, resuming) and how the client follows.
#include "testing/mediaserver/room_test_fixture.h"

namespace brelk::mediaserver {
namespace {

using RoomFlowTest = RoomTest;

TEST_F(RoomFlowTest, ServerUnpublishStopsTheTrackEverywhere) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  std::jthread player;
  auto track = publish_tone(*a, *b, player, 60);
  ASSERT_NE(track, nullptr);
  auto stream = b->remote_audio(track->sid());
  ASSERT_NE(stream, nullptr);
  // Joining here ends the playing before the track is taken away, so nothing new reaches the
  // stream while it is drained below.
  player.join();

  server_->unpublish_track("@alice:x", track->sid());
  auto own = wait_for<event::TrackUnpublished>(*a);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->participant_identity, "@alice:x");
  EXPECT_EQ(own->track_sid, track->sid());
  EXPECT_TRUE(a->local_participant().tracks.empty());
  // The sid no longer names a local track, so muting it must fail instead of quietly succeeding.
  EXPECT_FALSE(a->set_muted(track->sid(), true).has_value());

  auto seen = wait_for<event::TrackUnpublished>(*b);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->participant_identity, "@alice:x");
  // The stream ends: once drained, a read returns at once with nothing.
  drain(*stream);
  // An empty read alone would prove little, since a live but silent stream could also give nothing
  // after the 5s wait. Returning in under 4s shows that the stream has ended.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(stream->next(5s).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - before, 4s);
  EXPECT_EQ(b->remote_audio(track->sid()), nullptr);
}

TEST_F(RoomFlowTest, ClientUnpublishReachesTheOthers) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  std::jthread player;
  auto track = publish_tone(*a, *b, player, 60);
  ASSERT_NE(track, nullptr);
  player.join();
  ASSERT_TRUE(a->unpublish(track->sid()).has_value());
  auto seen = wait_for<event::TrackUnpublished>(*b);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->track_sid, track->sid());
  // at(0) throws if Alice is gone from Bob's list, so this also checks that unpublishing takes
  // away the track but not its publisher.
  EXPECT_TRUE(b->remote_participants().at(0).tracks.empty());
}

TEST_F(RoomFlowTest, AStalledPathCarriesNothingUntilTheSubscriberJoinsAgain) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  auto published = a->publish_audio({});
  ASSERT_TRUE(published) << published.error().chain_text();
  auto track = *published;
  // Kept until the test ends, because the stream Bob gets after rejoining needs audio that is
  // still being sent.
  const auto player = play_until_stopped(track);
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*b));
  auto stream = b->remote_audio(track->sid());
  ASSERT_NE(stream, nullptr);
  // Fifty blocks of 10 ms, so half a second of sound has to arrive before the stall means
  // anything.
  EXPECT_EQ(listen(*stream, 50).size(), 50 * kSamplesPer10ms);

  server_->stall_media("@alice:x", "@bob:x", MediaServer::Stall::this_session);
  // Alice goes on sending; none of what reaches the server goes to Bob, though he is still subscribed.
  const auto forwarded = server_->packets_forwarded("@alice:x", "@bob:x");
  // Waiting for 100 more packets from Alice gives the next check its weight: without it, the count
  // could be unchanged only because nothing had been sent yet.
  EXPECT_TRUE(more_packets_from("@alice:x", 100));
  EXPECT_EQ(server_->packets_forwarded("@alice:x", "@bob:x"), forwarded);
  // A stall in the media layer only marks the subscriber and leaves the forward in place, so Bob's
  // view of the track does not change.
  EXPECT_EQ(b->remote_participants().at(0).tracks.size(), 1u);

  b->rejoin();
  ASSERT_TRUE(wait_for<event::Reconnecting>(*b));
  ASSERT_TRUE(wait_for<event::Reconnected>(*b));
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*b));
  // The track sid is the same, but the stream is looked up again: the one from the stalled session
  // is not expected to carry on.
  auto again = b->remote_audio(track->sid());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(listen(*again, 50).size(), 50 * kSamplesPer10ms) << "the new session is sent to";
}

// Bob never rejoins here: the stream opened before the stall is the one that must play again after
// it.
TEST_F(RoomFlowTest, ALiftedStallSendsToTheSameSessionAgain) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  auto published = a->publish_audio({});
  ASSERT_TRUE(published) << published.error().chain_text();
  auto track = *published;
  const auto player = play_until_stopped(track);
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*b));
  auto stream = b->remote_audio(track->sid());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(listen(*stream, 50).size(), 50 * kSamplesPer10ms);

  server_->stall_media("@alice:x", "@bob:x", MediaServer::Stall::every_session);
  const auto forwarded = server_->packets_forwarded("@alice:x", "@bob:x");
  EXPECT_TRUE(more_packets_from("@alice:x", 100));
  EXPECT_EQ(server_->packets_forwarded("@alice:x", "@bob:x"), forwarded);

  // Emptied while the stall still holds, so that the last check counts only sound sent after the
  // lift, not leftovers from before it.
  drain(*stream);
  server_->lift_stall("@alice:x", "@bob:x");
  // Neither stalling nor lifting resets the count, so it goes on from where it stood: from 120,
  // this waits for 170.
  EXPECT_TRUE(eventually([&] { return server_->packets_forwarded("@alice:x", "@bob:x") >= forwarded + 50; }))
      << "the stalled session is sent to again";
  EXPECT_EQ(listen(*stream, 50).size(), 50 * kSamplesPer10ms) << "and plays what it is sent";
}

TEST_F(RoomFlowTest, RefreshedTokenIsTheOneAResumeUses) {
  auto a = join("@alice:x");
  ASSERT_TRUE(a);
  const std::string fresh = server_->refresh_token("@alice:x");
  ASSERT_FALSE(fresh.empty());
  // Checked before the resume: the session still runs on its old token, so the match at the end
  // can only come from the client reconnecting with the fresh one.
  EXPECT_NE(server_->session_token("@alice:x"), fresh);
  // Sent after the token on the same socket, so the client has the token when it reconnects.
  server_->request_resume("@alice:x");
  ASSERT_TRUE(wait_for<event::Reconnecting>(*a));
  ASSERT_TRUE(wait_for<event::Reconnected>(*a));
  EXPECT_EQ(server_->session_token("@alice:x"), fresh);
}

TEST_F(RoomFlowTest, MoveSwapsTheRoomAndItsParticipants) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  // Carol starts in the other room, so Alice can only meet her through the move.
  auto c = join("@carol:x", nullptr, true, "!other:x");
  ASSERT_TRUE(a && b && c);
  ASSERT_TRUE(wait_for<event::ParticipantConnected>(*a));

  server_->move_participant("@alice:x", "!other:x");
  auto bob_gone = wait_for<event::ParticipantDisconnected>(*a);
  ASSERT_TRUE(bob_gone.has_value());
  EXPECT_EQ(bob_gone->participant.identity, "@bob:x");
  EXPECT_TRUE(wait_for<event::ParticipantConnected>(
      *a, [](const auto& e) { return e.participant.identity == "@carol:x"; }));
  auto moved = wait_for<event::RoomMoved>(*a);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->room_name, "!other:x");
  EXPECT_EQ(a->room_name(), "!other:x");
  // The size shows that Bob was really removed and not just reported as gone. It is an ASSERT
  // because the next line reads element 0.
  ASSERT_EQ(a->remote_participants().size(), 1u);
  EXPECT_EQ(a->remote_participants()[0].identity, "@carol:x");
  EXPECT_TRUE(wait_for<event::ParticipantDisconnected>(
      *b, [](const auto& e) { return e.participant.identity == "@alice:x"; }));
  EXPECT_TRUE(wait_for<event::ParticipantConnected>(
      *c, [](const auto& e) { return e.participant.identity == "@alice:x"; }));
  // The comparison depends on order: Carol was in the room first, and Alice is added after her.
  EXPECT_EQ(server_->participants("!other:x"), (std::vector<std::string>{"@carol:x", "@alice:x"}));

  // The token that came with the move is for the new room: a resume there is accepted.
  server_->request_resume("@alice:x");
  ASSERT_TRUE(wait_for<event::Reconnected>(*a));
  // Carol was never in Alice's first room, so a message reaching her shows that the resumed
  // session belongs to the new one.
  ASSERT_TRUE(a->send_data({.payload = "moved", .topic = "t"}).has_value());
  auto data = wait_for<event::DataReceived>(*c);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->message.payload, "moved");
}

TEST_F(RoomFlowTest, WhoLeftDuringAResumeIsDisconnectedAfterIt) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  auto c = join("@carol:x");
  ASSERT_TRUE(a && b && c);
  ASSERT_EQ(a->remote_participants().size(), 2u);
  // Resumes are held before the signal drops; otherwise Alice could be back before Bob leaves and
  // would hear of it in the ordinary way.
  server_->hold_resumes(true);
  server_->drop_signal("@alice:x");
  ASSERT_TRUE(wait_for<event::Reconnecting>(*a));
  // Alice has no signal connection at this point, so she can learn that Bob left only once her
  // resume goes through.
  b->close();
  server_->hold_resumes(false);
  ASSERT_TRUE(wait_for<event::Reconnected>(*a));
  auto gone = wait_for<event::ParticipantDisconnected>(*a);
  ASSERT_TRUE(gone.has_value());
  EXPECT_EQ(gone->participant.identity, "@bob:x");
  // Carol must still be listed: the resume removes those who left and keeps the rest.
  ASSERT_EQ(a->remote_participants().size(), 1u);
  EXPECT_EQ(a->remote_participants()[0].identity, "@carol:x");
}

TEST_F(RoomFlowTest, ServerEndingTheSessionGivesItsReason) {
  auto a = join("@alice:x");
  ASSERT_TRUE(a);
  // A second join under the same identity takes over, and the first client is kept alive so that
  // it can report why its session ended.
  auto again = join("@alice:x");
  ASSERT_TRUE(again);
  auto ended = wait_for<event::Disconnected>(*a);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->reason, DisconnectReason::duplicate_identity);
}

}  // namespace
}  // namespace brelk::mediaserver
