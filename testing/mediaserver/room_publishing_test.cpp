// How publications reach the server: a burst of them in one negotiation, and a lost answer that holds back
// later publications only for a bounded wait.
#include <algorithm>
#include <atomic>

#include "testing/mediaserver/room_test_fixture.h"

namespace brelk::mediaserver {
namespace {

// Waits (in real time) until something of the room sleeps on the virtual clock.
bool sleeping(const rt::VirtualClock& clock) {
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (clock.sleepers() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  return clock.sleepers() > 0;
}

class RoomPublishingTest : public RoomTest {
 protected:
  // Starts the server anew, telling its clients whether to publish through their fast queue.
  void restart_server(bool fast_publish) {
    server_.reset();
    auto started = MediaServer::start(
        {.api_secret = "e2e-secret", .speaker_interval = 100ms, .fast_publish = fast_publish});
    ASSERT_TRUE(started.has_value()) << started.error().chain_text();
    server_ = std::move(*started);
  }

  // Publishes `count` audio tracks from `room`, each playing a tone.
  std::vector<std::shared_ptr<LocalAudioTrack>> publish_tracks(MediaRoom& room, int count) {
    std::vector<std::shared_ptr<LocalAudioTrack>> tracks;
    for (int i = 0; i < count; ++i) {
      auto track = room.publish_audio({.name = "microphone " + std::to_string(i)});
      EXPECT_TRUE(track.has_value()) << track.error().chain_text();
      if (!track)
        return tracks;
      tracks.push_back(*track);
      players_.push_back(play_until_stopped(*track));
    }
    return tracks;
  }

  bool subscribed_to_all(MediaRoom& room, const std::vector<std::shared_ptr<LocalAudioTrack>>& tracks) {
    for (const auto& track : tracks) {
      const std::string sid = track->sid();
      if (!wait_for<event::TrackSubscribed>(room, [&](const auto& e) { return e.publication.sid == sid; }))
        return false;
    }
    return true;
  }

  // Waits (in real time) until the server has seen `count` publishing offers of `identity`.
  int offers_once_at_least(const std::string& identity, int count) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (server_->publisher_offers(identity) < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    return server_->publisher_offers(identity);
  }

  // Waits (in real time) for `count` publishing offers of `identity`. A request the room's thread takes up
  // only after the clock has moved (a busy machine) starts its wait anew from there, so each pending
  // debounce wait is run to its end; later timers of the room are left alone.
  int offers_after_debounce(const std::string& identity, int count) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (server_->publisher_offers(identity) < count && std::chrono::steady_clock::now() < deadline) {
      const auto due = clock_of_rooms_.next_deadline();
      if (due && *due > clock_of_rooms_.now() && *due <= clock_of_rooms_.now() + 150ms)
        clock_of_rooms_.advance(*due - clock_of_rooms_.now());
      else
        std::this_thread::sleep_for(10ms);
    }
    return server_->publisher_offers(identity);
  }

  rt::VirtualClock clock_of_rooms_;
  std::vector<std::jthread> players_;
};

TEST_F(RoomPublishingTest, TracksPublishedTogetherGoInOneNegotiation) {
  clock_ = &clock_of_rooms_;
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  const int offers_at_join = server_->publisher_offers("@alice:x");

  const auto tracks = publish_tracks(*a, 3);
  ASSERT_EQ(tracks.size(), 3u);
  // The negotiation waits for the publications to stop coming.
  ASSERT_TRUE(sleeping(clock_of_rooms_));
  EXPECT_EQ(clock_of_rooms_.next_deadline(), clock_of_rooms_.now() + 150ms);
  EXPECT_EQ(server_->publisher_offers("@alice:x"), offers_at_join);
  clock_of_rooms_.advance(149ms);
  EXPECT_EQ(server_->publisher_offers("@alice:x"), offers_at_join);
  clock_of_rooms_.advance(1ms);
  ASSERT_EQ(offers_after_debounce("@alice:x", offers_at_join + 1), offers_at_join + 1);

  ASSERT_TRUE(subscribed_to_all(*b, tracks));
  EXPECT_EQ(server_->publisher_offers("@alice:x"), offers_at_join + 1);
}

TEST_F(RoomPublishingTest, ALostAnswerHoldsLaterPublicationsBackForTenSecondsOnly) {
  restart_server(true);
  clock_ = &clock_of_rooms_;
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  const int offers_at_join = server_->publisher_offers("@alice:x");
  server_->drop_publisher_offers("@alice:x", 1);

  const auto first = publish_tracks(*a, 1);
  ASSERT_EQ(first.size(), 1u);
  // The offer went out at once and its answer is awaited.
  ASSERT_TRUE(sleeping(clock_of_rooms_));
  EXPECT_EQ(clock_of_rooms_.next_deadline(), clock_of_rooms_.now() + 10s);
  const auto second = publish_tracks(*a, 1);
  ASSERT_EQ(second.size(), 1u);
  clock_of_rooms_.advance(9s);
  EXPECT_EQ(offers_once_at_least("@alice:x", offers_at_join + 1), offers_at_join + 1);
  clock_of_rooms_.advance(1s);

  // The next offer carries both tracks, on the same session.
  ASSERT_TRUE(subscribed_to_all(*b, {first[0], second[0]}));
  EXPECT_EQ(server_->publisher_offers("@alice:x"), offers_at_join + 2);
  EXPECT_FALSE(wait_for<event::Reconnecting>(*a, 0ms));

  // Publishing goes on as usual afterwards.
  const auto third = publish_tracks(*a, 1);
  ASSERT_EQ(third.size(), 1u);
  ASSERT_TRUE(subscribed_to_all(*b, third));
  EXPECT_EQ(server_->publisher_offers("@alice:x"), offers_at_join + 3);
}

// The first offer that carries a video gives its codecs a start bitrate: 90% of the video's target,
// capped for a camera by how long the session took to connect (none on this clock), and the later
// offers of that connection get none.
TEST_F(RoomPublishingTest, TheFirstVideoOfferCarriesAStartBitrate) {
  clock_ = &clock_of_rooms_;
  struct Case {
    const char* who;
    TrackSource source;
    const char* start_bitrate;
  };
  for (const auto& c : {Case{"@alice:x", TrackSource::camera, "x-google-start-bitrate=1000"},
                        Case{"@carol:x", TrackSource::screen_share, "x-google-start-bitrate=2250"}}) {
    auto a = join(c.who);
    ASSERT_TRUE(a);
    const int offers_at_join = server_->publisher_offers(c.who);
    EXPECT_EQ(server_->last_publisher_offer(c.who).find("x-google-start-bitrate"), std::string::npos);
    auto video = a->publish_video(
        {.name = "video", .source = c.source, .width = 320, .height = 180, .max_bitrate = 2'500'000});
    ASSERT_TRUE(video.has_value()) << video.error().chain_text();
    ASSERT_TRUE(sleeping(clock_of_rooms_));
    clock_of_rooms_.advance(150ms);
    ASSERT_EQ(offers_once_at_least(c.who, offers_at_join + 1), offers_at_join + 1);
    EXPECT_NE(server_->last_publisher_offer(c.who).find(c.start_bitrate), std::string::npos) << c.who;

    auto more = a->publish_video({.name = "more", .width = 320, .height = 180, .max_bitrate = 2'500'000});
    ASSERT_TRUE(more.has_value()) << more.error().chain_text();
    ASSERT_TRUE(sleeping(clock_of_rooms_));
    clock_of_rooms_.advance(150ms);
    ASSERT_EQ(offers_once_at_least(c.who, offers_at_join + 2), offers_at_join + 2);
    EXPECT_EQ(server_->last_publisher_offer(c.who).find("x-google-start-bitrate"), std::string::npos)
        << c.who;
  }
}

// Only a frame the engine took counts as sent: a muted track or a frame of the wrong length is refused.
TEST_F(RoomPublishingTest, AVoiceFrameIsSentOnlyWhenTheEngineTakesIt) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  std::jthread player;
  auto track = publish_tone(*a, *b, player, 30);
  ASSERT_NE(track, nullptr);
  player.join();
  test_support::ToneSource tone(1000.0, 0.5);
  EXPECT_TRUE(track->push(tone.next()));

  auto twenty_ms = tone.next();
  const auto more = tone.next();
  twenty_ms.samples.insert(twenty_ms.samples.end(), more.samples.begin(), more.samples.end());
  const auto too_long = track->push(twenty_ms);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message(), "direct capture requires 10ms frames: got 960 frames, expected 480");

  ASSERT_TRUE(a->set_muted(track->sid(), true));
  const auto muted = track->push(tone.next());
  ASSERT_FALSE(muted);
  EXPECT_EQ(muted.error().message(), "failed to capture frame without buffering");
  ASSERT_TRUE(a->set_muted(track->sid(), false));
  EXPECT_TRUE(track->push(tone.next()));
}

// Over a network that loses every tenth voice packet, the receiver's figures show the loss, the audio its
// decoder had to make up and what its reader fell behind on; both ends describe the codec as negotiated.
TEST_F(RoomPublishingTest, TheFiguresOfACallDescribeItsCodecAndItsLosses) {
  server_.reset();
  auto started =
      MediaServer::start({.api_secret = "e2e-secret", .speaker_interval = 100ms, .audio_loss_every = 10});
  ASSERT_TRUE(started.has_value()) << started.error().chain_text();
  server_ = std::move(*started);
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  auto track = a->publish_audio({.bitrate = 48'000});
  ASSERT_TRUE(track.has_value()) << track.error().chain_text();
  auto player = play_until_stopped(*track);
  ASSERT_TRUE(wait_for<event::TrackSubscribed>(*b));

  std::optional<TrackStats> received;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto stats = b->stats();
    ASSERT_TRUE(stats.has_value()) << stats.error().chain_text();
    const auto inbound = std::ranges::find_if(
        *stats, [](const TrackStats& s) { return !s.outbound && s.kind == TrackKind::audio; });
    // Nothing reads the stream here: it lets its oldest frames go.
    if (inbound != stats->end() && inbound->packets_lost > 0 && inbound->concealed_samples > 0 &&
        inbound->removed_samples > 0) {
      received = *inbound;
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(received) << "the loss never showed";
  EXPECT_EQ(received->clock_rate, 48000u);
  EXPECT_EQ(received->channels, 2u);
  EXPECT_GT(received->packets, 0u);
  EXPECT_EQ(received->removed_samples % 480, 0u);

  auto sent = a->stats();
  ASSERT_TRUE(sent.has_value()) << sent.error().chain_text();
  const auto outbound = std::ranges::find_if(
      *sent, [](const TrackStats& s) { return s.outbound && s.kind == TrackKind::audio; });
  ASSERT_NE(outbound, sent->end());
  EXPECT_EQ(outbound->clock_rate, 48000u);
  EXPECT_EQ(outbound->channels, 2u);
  EXPECT_EQ(outbound->target_bitrate, 48'000u);
  EXPECT_NE(outbound->fmtp.find("sprop-maxcapturerate=48000"), std::string::npos) << outbound->fmtp;
}

}  // namespace
}  // namespace brelk::mediaserver
