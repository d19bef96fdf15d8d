// Our media-room client and the public SDK's client (subscription_peer.mjs) in one room of the server
// double, on what subscriptions promise: a muted join is muted from its first moment, and a subscription
// dropped and taken again, by either side, brings the sound back.
#include "testing/conformance/node_peer.h"
#include "testing/mediaserver/room_test_fixture.h"

namespace brelk::mediaserver {
namespace {

const std::vector<std::string> kSdkPackages{"@livekit/rtc-node", "@livekit/rtc-node-current"};

class SdkSubscriptionTest : public RoomTest, public testing::WithParamInterface<std::string> {
 protected:
  conformance::NodePeer start_sdk() {
    const std::string token = mint_access_token("brelk-dev", "e2e-secret",
                                                {.identity = "@sdk:x", .name = "sdk", .room = "!voice:x"},
                                                std::chrono::system_clock::now(), std::chrono::seconds(600));
    return conformance::NodePeer(
        "subscription_peer.mjs",
        {"BRELK_PEER_URL=" + server_->url(), "BRELK_PEER_TOKEN=" + token, "BRELK_PEER_SDK=" + GetParam()});
  }

  // Plays a 1 kHz tone on `track` in real time for up to 30 s.
  static std::jthread play_tone(std::shared_ptr<LocalAudioTrack> track) {
    return std::jthread([track = std::move(track)](std::stop_token stop) {
      test_support::ToneSource tone(1000.0, 0.5);
      auto next = std::chrono::steady_clock::now();
      for (int i = 0; i < 3000 && !stop.stop_requested(); ++i) {
        track->push(tone.next());
        next += 10ms;
        std::this_thread::sleep_until(next);
      }
    });
  }

  // What our client hears of the SDK's 440 Hz tone on a fresh subscription to `sid`.
  void expect_sdk_tone(MediaRoom& ours, const std::string& sid) {
    auto stream = ours.remote_audio(sid);
    ASSERT_NE(stream, nullptr);
    const auto heard = listen(*stream, 150);
    ASSERT_GE(heard.size(), 150u * kSamplesPer10ms);
    const std::span tail(heard.end() - 50 * kSamplesPer10ms, heard.end());
    EXPECT_GT(test_support::rms(tail), 0.2);
    EXPECT_NEAR(test_support::dominant_frequency(tail), 440.0, 20.0);
  }
};

TEST_P(SdkSubscriptionTest, AMutedJoinIsMutedFromItsFirstMoment) {
  auto sdk = start_sdk();
  ASSERT_TRUE(sdk.line_starting("joined ").has_value());
  auto ours = join("@ours:x");
  ASSERT_TRUE(ours);
  auto track = ours->publish_audio({.muted = true});
  ASSERT_TRUE(track.has_value()) << track.error().chain_text();
  auto player = play_tone(*track);

  EXPECT_EQ(sdk.line_starting("published @ours:x audio "), "muted=true");
  ASSERT_TRUE(ours->set_muted((*track)->sid(), false).has_value());
  EXPECT_EQ(sdk.line_starting("unmuted "), "@ours:x");
  EXPECT_TRUE(sdk.lines_starting("muted @ours:x").empty())
      << "the SDK saw the track open before it was muted";
  const auto loudness = sdk.line_starting("heard @ours:x 1 ");
  ASSERT_TRUE(loudness.has_value());
}

TEST_P(SdkSubscriptionTest, ASubscriptionDroppedAndTakenAgainBringsTheSoundBackBothWays) {
  auto sdk = start_sdk();
  ASSERT_TRUE(sdk.line_starting("joined ").has_value());
  auto ours = join("@ours:x");
  ASSERT_TRUE(ours);
  auto track = ours->publish_audio({});
  ASSERT_TRUE(track.has_value()) << track.error().chain_text();
  auto player = play_tone(*track);

  // Ours drops the SDK's tone and takes it again.
  auto subscribed = wait_for<event::TrackSubscribed>(*ours);
  ASSERT_TRUE(subscribed.has_value());
  const std::string sid = subscribed->publication.sid;
  expect_sdk_tone(*ours, sid);
  ASSERT_TRUE(ours->set_subscribed(sid, false).has_value());
  {
    // Dropped once the sound stops coming.
    auto stream = ours->remote_audio(sid);
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (stream && stream->next(1s) && std::chrono::steady_clock::now() < deadline) {
    }
  }
  ASSERT_TRUE(ours->set_subscribed(sid, true).has_value());
  ASSERT_TRUE(
      wait_for<event::TrackSubscribed>(*ours, [&](const auto& e) { return e.publication.sid == sid; }));
  expect_sdk_tone(*ours, sid);

  // The SDK's client drops ours and takes it again.
  const auto first = sdk.line_starting("heard @ours:x 1 ");
  ASSERT_TRUE(first.has_value());
  EXPECT_GT(std::stod(*first), 0.2);
  ASSERT_TRUE(ours->send_data({.payload = "unsubscribe", .reliable = true}).has_value());
  ASSERT_TRUE(sdk.line_starting("unsubscribed @ours:x").has_value());
  ASSERT_TRUE(ours->send_data({.payload = "subscribe", .reliable = true}).has_value());
  const auto again = sdk.line_starting("heard @ours:x 2 ");
  ASSERT_TRUE(again.has_value()) << "no sound on the SDK's second subscription";
  EXPECT_GT(std::stod(*again), 0.2);
}

INSTANTIATE_TEST_SUITE_P(Releases, SdkSubscriptionTest, testing::ValuesIn(kSdkPackages),
                         [](const auto& param) {
                           return param.param == kSdkPackages[0] ? "Pinned" : "Current";
                         });

}  // namespace
}  // namespace brelk::mediaserver
