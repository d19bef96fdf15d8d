// Clients of the media-room layer in one room on the server double, over loopback.
#include <algorithm>

#include "testing/mediaserver/room_test_fixture.h"

namespace brelk::mediaserver {
namespace {

// The first payload is 131,072 bytes, eight times the limit of 16,384, and is refused by send_data
// itself with an error that names the limit. The second, at 15,360 bytes, stays 1,024 below it and
// goes over the same connection, which shows that a refusal leaves the room usable.
TEST_F(RoomTest, ADataPacketOverTheProtocolsLimitIsRefusedAndOneUnderItArrives) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(wait_for<event::ParticipantConnected>(
      *a, [](const auto& e) { return e.participant.identity == "@bob:x"; }));
  auto refused = a->send_data({.payload = std::string(128 * 1024, 'x'), .topic = "t"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().chain_text().find("is over the 16384 bytes one can carry"), std::string::npos)
      << refused.error().chain_text();
  const std::string fits(15 * 1024, 'y');
  ASSERT_TRUE(a->send_data({.payload = fits, .topic = "t"}).has_value());
  auto data = wait_for<event::DataReceived>(*b);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->message.payload, fits);
}

// One call from start to end: Bob joins, Alice's tone reaches him and marks her as the speaker, a
// data message follows, both sides' statistics are compared with what was heard, and Bob leaves.
// The steps share one session, so a failure early on stops the rest.
TEST_F(RoomTest, ToneDataSpeakersAndLeaveCrossTheRoom) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(wait_for<event::ParticipantConnected>(
      *a, [](const auto& e) { return e.participant.identity == "@bob:x"; }));
  ASSERT_EQ(b->remote_participants().size(), 1u);
  EXPECT_EQ(b->remote_participants()[0].identity, "@alice:x");

  auto track = a->publish_audio({.name = "microphone"});
  ASSERT_TRUE(track.has_value()) << track.error().chain_text();
  test_support::ToneSource tone(1000.0, 0.5);
  // The tone plays on its own thread while this one listens. The thread borrows `track` and `tone`
  // by reference; being declared after them, it is destroyed and joined first, even when an ASSERT
  // returns early.
  std::jthread player([&] { play(**track, tone, 200); });

  auto subscribed = wait_for<event::TrackSubscribed>(*b);
  ASSERT_TRUE(subscribed.has_value());
  EXPECT_EQ(subscribed->participant_identity, "@alice:x");
  EXPECT_EQ(subscribed->publication.sid, (*track)->sid());
  auto stream = b->remote_audio((*track)->sid());
  ASSERT_NE(stream, nullptr);
  std::vector<std::int16_t> heard;
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  // Collects 60 frames of 10 ms, or 0.6 s of sound. A call to next may time out with nothing, so
  // the loop is bounded by the deadline and not by a number of tries.
  while (heard.size() < 60u * kSamplesPer10ms && std::chrono::steady_clock::now() < deadline) {
    if (auto f = stream->next(100ms))
      heard.insert(heard.end(), f->samples.begin(), f->samples.end());
  }
  ASSERT_GE(heard.size(), 60u * kSamplesPer10ms);
  // Judges the last 0.3 s alone, which leaves the start of the stream out. A sine with a peak of
  // 0.5 has an rms of about 0.35, so the bound of 0.2 tells the tone from silence or a badly
  // broken signal without asking for an exact level.
  const std::span tail(heard.end() - 30 * kSamplesPer10ms, heard.end());
  EXPECT_GT(test_support::rms(tail), 0.2);
  EXPECT_NEAR(test_support::dominant_frequency(tail), 1000.0, 30.0);

  EXPECT_TRUE(wait_for<event::ActiveSpeakersChanged>(
      *b, [](const auto& e) { return e.identities == std::vector<std::string>{"@alice:x"}; }));

  ASSERT_TRUE(a->send_data({.payload = "{\"on\":true}", .topic = "zorv.voice_state"}).has_value());
  auto data = wait_for<event::DataReceived>(*b);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->message.payload, "{\"on\":true}");
  EXPECT_EQ(data->message.topic, "zorv.voice_state");
  EXPECT_EQ(data->message.sender_identity, "@alice:x");
  EXPECT_TRUE(data->message.reliable);
  // The player has to finish before the statistics are read, so that the counts cover the whole
  // tone.
  player.join();

  auto sent = a->stats();
  ASSERT_TRUE(sent.has_value());
  ASSERT_FALSE(sent->empty());
  EXPECT_EQ(sent->front().track_sid, (*track)->sid());
  EXPECT_GT(sent->front().packets, 20u);
  // The receiving side counts what it decoded of the track and how long its packets waited.
  auto received = b->stats();
  ASSERT_TRUE(received.has_value());
  // Statistics cover both directions, so the entry is picked by direction as well as by track.
  const auto inbound = std::ranges::find_if(
      *received, [&](const TrackStats& s) { return !s.outbound && s.track_sid == (*track)->sid(); });
  ASSERT_NE(inbound, received->end());
  // At least as many samples must have been decoded as this test took out of the stream; there may
  // be more, since the tone went on after the listening loop ended.
  EXPECT_GE(inbound->samples_received, heard.size());
  EXPECT_GT(inbound->jitter_buffer_emitted, 20u);
  EXPECT_GT(inbound->jitter_buffer_delay_seconds, 0.0);
  EXPECT_EQ(inbound->silent_concealed_samples, 0u);

  b->close();
  auto gone = wait_for<event::ParticipantDisconnected>(*a);
  ASSERT_TRUE(gone.has_value());
  EXPECT_EQ(gone->participant.identity, "@bob:x");
  EXPECT_EQ(gone->reason, DisconnectReason::client_initiated);
}

// Speakers are told by the level their packets carry, not by the size of the packets: a member whose
// microphone only hears a quiet room (noise 70 dB under full scale, which still fills packets) never
// speaks, one sending a tone does, and stops when the tone gives way to digital silence.
TEST_F(RoomTest, SpeakersFollowTheSoundNotThePackets) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  auto c = join("@carol:x");
  ASSERT_TRUE(a && b && c);
  // Each plays in real time, as a microphone does: `loud_frames` of a tone, then `quiet` until stopped.
  auto speak = [](std::shared_ptr<LocalAudioTrack> track, int loud_frames, std::int16_t quiet) {
    return std::jthread([track, loud_frames, quiet](std::stop_token stop) {
      test_support::ToneSource tone(1000.0, 0.5);
      std::uint32_t noise = 1;
      auto next = std::chrono::steady_clock::now();
      for (int i = 0; !stop.stop_requested(); ++i) {
        AudioFrame frame = tone.next();
        if (i >= loud_frames) {
          // Overwrites the tone with pseudo-random samples from -quiet to quiet. With 16, the
          // remainder by 33 is 0 to 32 and becomes -16 to 16, an rms of about 9.5, some 70 dB
          // under full scale. With 0, the remainder by 1 is 0, so every sample is digital silence.
          for (auto& sample : frame.samples) {
            noise = noise * 1664525u + 1013904223u;
            sample = static_cast<std::int16_t>(static_cast<int>(noise >> 16) % (2 * quiet + 1) - quiet);
          }
        }
        track->push(frame);
        // Each wake-up is counted from the previous due time and not from now, so small delays do
        // not add up and the pace stays at one frame per 10 ms.
        next += 10ms;
        std::this_thread::sleep_until(next);
      }
    });
  };
  auto silent = a->publish_audio({});
  ASSERT_TRUE(silent.has_value()) << silent.error().chain_text();
  auto alice = speak(*silent, 0, 16);
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(
      *c, [](const auto& e) { return e.participant_identity == "@alice:x"; }));
  auto alice_heard = c->remote_audio((*silent)->sid());
  ASSERT_NE(alice_heard, nullptr);
  // Half a second of her quiet went through the server: several of its speaker windows.
  ASSERT_GE(listen(*alice_heard, 50).size(), 50u * kSamplesPer10ms);

  auto loud = b->publish_audio({});
  ASSERT_TRUE(loud.has_value()) << loud.error().chain_text();
  // Bob sends 150 frames of tone, 1.5 s, and then zeros. He keeps sending frames after that, so
  // his leaving the speaker list has to come from the level and not from packets ceasing.
  auto bob = speak(*loud, 150, 0);
  EXPECT_TRUE(wait_for<event::ActiveSpeakersChanged>(
      *c, [](const auto& e) { return e.identities == std::vector<std::string>{"@bob:x"}; }));
  EXPECT_TRUE(wait_for<event::ActiveSpeakersChanged>(*c, [](const auto& e) { return e.identities.empty(); }))
      << "bob's tone gave way to silence, which he still sends";
  // Goes back over the speaker changes recorded for Carol, because the waits above look for one
  // particular list each and would pass over another that named Alice.
  for (const auto& e : seen_[c.get()]) {
    if (const auto* speakers = std::get_if<event::ActiveSpeakersChanged>(&e)) {
      EXPECT_EQ(std::ranges::count(speakers->identities, "@alice:x"), 0)
          << "alice sent only the noise of a quiet room";
    }
  }
}

TEST_F(RoomTest, MuteStopsTheAudioAndIsAnnounced) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  auto track = a->publish_audio({});
  ASSERT_TRUE(track.has_value());
  test_support::ToneSource tone(1000.0, 0.5);
  std::jthread player([&] { play(**track, tone, 100); });
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*b));
  auto stream = b->remote_audio((*track)->sid());
  ASSERT_NE(stream, nullptr);
  // The first tone has to be played out before muting, so that whatever is heard later can come
  // only from the second one, which is pushed while the track is muted.
  player.join();
  ASSERT_TRUE(a->set_muted((*track)->sid(), true).has_value());
  auto muted = wait_for<event::TrackMuted>(*b);
  ASSERT_TRUE(muted.has_value());
  EXPECT_TRUE(muted->muted);
  // Let what was already on its way arrive.
  for (int i = 0; i < 30 && stream->next(1s); ++i) {
    // The loop ends at the first full second without a frame, or after 30 rounds, so a stream that
    // keeps delivering cannot hang the test.
    drain(*stream);
  }
  play(**track, tone, 50);
  const auto after = drain(*stream);
  // Five frames, 50 ms, are tolerated for a late remainder; the rms in the message helps tell such
  // leftovers from the tone itself.
  EXPECT_LT(after.size(), 5u * kSamplesPer10ms) << "rms " << test_support::rms(after);
}

// Checks the muted state at three points: in Alice's own view of her track, in the announcement
// Bob receives, and in the sound itself. Unmuting the same track then has to bring the tone
// through without publishing it again.
TEST_F(RoomTest, ATrackPublishedMutedIsNeverHeardUntilUnmuted) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  auto track = a->publish_audio({.muted = true});
  ASSERT_TRUE(track.has_value()) << track.error().chain_text();
  EXPECT_TRUE(a->local_participant().tracks.at(0).muted);
  auto published = wait_for<event::TrackPublished>(*b);
  ASSERT_TRUE(published.has_value());
  EXPECT_TRUE(published->publication.muted) << "muted from its first moment";
  test_support::ToneSource tone(1000.0, 0.5);
  play(**track, tone, 100);
  // Bob may or may not have a stream while the track is muted. Both are accepted, as long as an
  // existing stream holds less than 50 ms of sound.
  if (auto stream = b->remote_audio((*track)->sid())) {
    const auto before = drain(*stream);
    EXPECT_LT(before.size(), 5u * kSamplesPer10ms) << "rms " << test_support::rms(before);
  }

  ASSERT_TRUE(a->set_muted((*track)->sid(), false).has_value());
  std::jthread player([&] { play(**track, tone, 300); });
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*b).has_value());
  auto stream = b->remote_audio((*track)->sid());
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->next(5s).has_value()) << "unmuted, the tone goes out";
}

// Carol's copy is awaited first, which proves that the message went through the server. Bob's wait
// of 500 ms is then expected to run out, so it adds its full length to a passing run.
TEST_F(RoomTest, DataGoesOnlyToItsDestinations) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  auto c = join("@carol:x");
  ASSERT_TRUE(a && b && c);
  ASSERT_TRUE(
      a->send_data({.payload = "k", .topic = "zorv.key_request", .destination_identities = {"@carol:x"}})
          .has_value());
  auto at_c = wait_for<event::DataReceived>(*c);
  ASSERT_TRUE(at_c.has_value());
  EXPECT_EQ(at_c->message.topic, "zorv.key_request");
  EXPECT_FALSE(wait_for<event::DataReceived>(*b, 500ms).has_value());
}

TEST_F(RoomTest, DroppedSignallingResumes) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  // Closes the signalling socket but keeps the session on the server, so Alice's client has
  // something to resume.
  server_->drop_signal("@alice:x");
  ASSERT_TRUE(wait_for<event::Reconnecting>(*a));
  ASSERT_TRUE(wait_for<event::Reconnected>(*a));
  // The list is in join order. Alice still standing before Bob shows that she kept her place,
  // where leaving and joining anew would put her behind him.
  EXPECT_EQ(server_->participants("!voice:x"), (std::vector<std::string>{"@alice:x", "@bob:x"}));
  ASSERT_TRUE(a->send_data({.payload = "after", .topic = "t"}).has_value());
  auto data = wait_for<event::DataReceived>(*b);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->message.payload, "after");
}

// Bob joins with automatic subscription off. He still learns of the track through TrackPublished,
// whose sid is what he needs to ask for it, but gets no stream until he does.
TEST_F(RoomTest, WithoutAutoSubscribeTracksComeOnRequest) {
  auto a = join("@alice:x");
  auto b = join("@bob:x", nullptr, false);
  ASSERT_TRUE(a && b);
  auto track = a->publish_audio({});
  ASSERT_TRUE(track.has_value());
  test_support::ToneSource tone(1000.0, 0.5);
  std::jthread player([&] { play(**track, tone, 250); });
  auto published = wait_for<event::TrackPublished>(*b);
  ASSERT_TRUE(published.has_value());
  // Absence can be shown only by waiting, so a passing run spends the whole 1.5 s here while the
  // tone is already playing.
  EXPECT_FALSE(wait_for<event::TrackSubscribed>(*b, 1500ms).has_value());
  EXPECT_EQ(b->remote_audio((*track)->sid()), nullptr);

  ASSERT_TRUE(b->set_subscribed(published->publication.sid, true).has_value());
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*b).has_value());
  auto stream = b->remote_audio((*track)->sid());
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->next(5s).has_value());
}

// Waits until `stream` ends, taking what it still holds.
bool ends(RemoteAudioStream& stream, std::chrono::seconds within) {
  // The timed next call serves as the pause between checks: it returns within about 100 ms, so the
  // deadline is looked at regularly even when no frame comes.
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!stream.ended() && std::chrono::steady_clock::now() < deadline)
    (void)stream.next(100ms);
  return stream.ended();
}

TEST_F(RoomTest, UnsubscribingEndsTheStreamAndSubscribingAgainBringsTheSoundBack) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  // Declared here and handed to publish_tone, so the tone keeps playing in the background through
  // both subscriptions.
  std::jthread player;
  auto track = publish_tone(*a, *b, player, 1200);
  ASSERT_NE(track, nullptr);
  auto first = b->remote_audio(track->sid());
  ASSERT_NE(first, nullptr);
  // A frame must have arrived before unsubscribing; otherwise the test could pass on a stream that
  // had carried no sound at all.
  ASSERT_TRUE(first->next(5s).has_value());

  ASSERT_TRUE(b->set_subscribed(track->sid(), false).has_value());
  EXPECT_TRUE(ends(*first, 10s)) << "the track left the offer";
  EXPECT_EQ(b->remote_audio(track->sid()), nullptr);

  ASSERT_TRUE(b->set_subscribed(track->sid(), true).has_value());
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*b).has_value());
  auto again = b->remote_audio(track->sid());
  ASSERT_NE(again, nullptr);
  // The second subscription gets a stream of its own; the ended one is not revived, so a holder
  // has to fetch the new one through remote_audio.
  EXPECT_NE(again, first);
  std::vector<std::int16_t> heard;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (heard.size() < 40u * kSamplesPer10ms && std::chrono::steady_clock::now() < deadline) {
    if (auto f = again->next(100ms))
      heard.insert(heard.end(), f->samples.begin(), f->samples.end());
  }
  ASSERT_GE(heard.size(), 40u * kSamplesPer10ms);
  EXPECT_GT(test_support::rms(std::span(heard.end() - 20 * kSamplesPer10ms, heard.end())), 0.2);
}

// All three join and both listeners are subscribed, whatever key they hold: a wrong key shows up
// when the sound is decrypted, not when the track is delivered. Bob holds the same 32 bytes as
// Alice and hears the tone, while Carol ends in decryption_failed.
TEST_F(RoomTest, EncryptedAudioNeedsTheSendersKey) {
  const std::vector<std::uint8_t> alice_key(32, 0x11);
  auto keys_a = std::make_shared<KeyProvider>();
  ASSERT_TRUE(keys_a->set_key("@alice:x", 0, alice_key).has_value());
  auto keys_b = std::make_shared<KeyProvider>();
  ASSERT_TRUE(keys_b->set_key("@alice:x", 0, alice_key).has_value());
  auto keys_c = std::make_shared<KeyProvider>();
  // Carol has a key for the same identity and index, but with other bytes, so her case is a key
  // that does not match and not one that is absent.
  ASSERT_TRUE(keys_c->set_key("@alice:x", 0, std::vector<std::uint8_t>(32, 0x22)).has_value());
  auto a = join("@alice:x", keys_a);
  auto b = join("@bob:x", keys_b);
  auto c = join("@carol:x", keys_c);
  ASSERT_TRUE(a && b && c);

  auto track = a->publish_audio({});
  ASSERT_TRUE(track.has_value());
  test_support::ToneSource tone(1000.0, 0.5);
  std::jthread player([&] { play(**track, tone, 200); });
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*b));
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*c));
  auto heard_b = b->remote_audio((*track)->sid());
  auto heard_c = c->remote_audio((*track)->sid());
  ASSERT_TRUE(heard_b && heard_c);

  std::vector<std::int16_t> at_b;
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (at_b.size() < 60u * kSamplesPer10ms && std::chrono::steady_clock::now() < deadline) {
    if (auto f = heard_b->next(100ms))
      at_b.insert(at_b.end(), f->samples.begin(), f->samples.end());
  }
  ASSERT_GE(at_b.size(), 60u * kSamplesPer10ms);
  const std::span tail(at_b.end() - 30 * kSamplesPer10ms, at_b.end());
  EXPECT_GT(test_support::rms(tail), 0.2);
  EXPECT_NEAR(test_support::dominant_frequency(tail), 1000.0, 30.0);
  EXPECT_TRUE(wait_for<event::EncryptionStateChanged>(*b, [](const auto& e) {
    return e.participant_identity == "@alice:x" && e.state == EncryptionState::ok;
  }));

  EXPECT_TRUE(wait_for<event::EncryptionStateChanged>(*c, [](const auto& e) {
    return e.participant_identity == "@alice:x" && e.state == EncryptionState::decryption_failed;
  }));
  // Carol's stream is read after the tone has been played out, so the check covers whatever
  // reached her during all of it. Silent frames are allowed; the rms just has to stay far below
  // the 0.2 that Bob's sound exceeds.
  player.join();
  const auto at_c = drain(*heard_c);
  EXPECT_LT(test_support::rms(at_c), 0.01) << at_c.size() << " samples";
}

}  // namespace
}  // namespace brelk::mediaserver
