// Our media-room client and a libwebrtc-based client of the protocol's public SDK (mediaroom_peer.mjs)
// in one room of the server double: audio both ways, a reliable data message both ways, with and
// without encryption under a shared key (frames encrypted, data packets sealed); the SDK's simulcast
// camera received by ours at each layer.
#include <set>

#include "platform/mediaroom/test_support/picture.h"
#include "testing/conformance/node_peer.h"
#include "testing/mediaserver/room_test_fixture.h"

namespace brelk::mediaserver {
namespace {

// The SDK's releases the tests run with: the one pinned since the protocol changed, and the current one.
struct SdkRelease {
  std::string package;
  std::string name;
};
const std::vector<SdkRelease> kSdkReleases{{"@livekit/rtc-node", "Pinned"},
                                           {"@livekit/rtc-node-current", "Current"}};

void PrintTo(const SdkRelease& release, std::ostream* out) {
  *out << release.package;
}

class SdkPeerTest : public RoomTest,
                    public testing::WithParamInterface<std::tuple<SdkRelease, std::string>> {};

TEST_P(SdkPeerTest, AudioAndDataCrossBothWays) {
  const auto& [sdk_release, key] = GetParam();
  std::shared_ptr<KeyProvider> keys;
  if (!key.empty()) {
    keys = std::make_shared<KeyProvider>();
    for (const char* identity : {"@ours:x", "@sdk:x"})
      ASSERT_TRUE(keys->set_key(identity, 0, std::vector<std::uint8_t>(key.begin(), key.end())).has_value());
  }
  auto ours = join("@ours:x", keys);
  ASSERT_TRUE(ours);
  // Ours as well, taking no tracks, and with the wrong key when the room is encrypted: it must not be
  // able to read what the SDK's client sends everyone.
  std::shared_ptr<KeyProvider> wrong_keys;
  if (!key.empty()) {
    wrong_keys = std::make_shared<KeyProvider>();
    ASSERT_TRUE(wrong_keys->set_key("@sdk:x", 0, std::vector<std::uint8_t>(16, 7)).has_value());
  }
  auto listener = join("@listener:x", wrong_keys, /*auto_subscribe=*/false);
  ASSERT_TRUE(listener);
  // Marked as the web client is, by an attribute its token gives it.
  const std::string token = mint_access_token(
      "brelk-dev", "e2e-secret",
      {.identity = "@sdk:x", .name = "sdk", .room = "!voice:x", .attributes = {{"zorv.client", "web"}}},
      std::chrono::system_clock::now(), std::chrono::seconds(600));
  conformance::NodePeer sdk("mediaroom_peer.mjs",
                            {"BRELK_PEER_URL=" + server_->url(), "BRELK_PEER_TOKEN=" + token,
                             "BRELK_PEER_KEY=" + key, "BRELK_PEER_SDK=" + sdk_release.package});
  ASSERT_TRUE(sdk.line_starting("joined ").has_value());
  EXPECT_EQ(sdk.line_starting("attributes "), R"({"zorv.client":"web"})");
  auto arrived = wait_for<event::ParticipantConnected>(
      *ours, [](const auto& e) { return e.participant.identity == "@sdk:x"; });
  ASSERT_TRUE(arrived);
  EXPECT_EQ(arrived->participant.attributes, (std::map<std::string, std::string>{{"zorv.client", "web"}}));

  auto track = ours->publish_audio({});
  ASSERT_TRUE(track.has_value());
  std::jthread player([track = *track] {
    test_support::ToneSource tone(1000.0, 0.5);
    play(*track, tone, 600);
  });
  auto subscribed = wait_for<event::TrackSubscribed>(*ours);
  ASSERT_TRUE(subscribed.has_value());
  auto stream = ours->remote_audio(subscribed->publication.sid);
  ASSERT_NE(stream, nullptr);
  const auto heard = listen(*stream, 150);
  ASSERT_GE(heard.size(), 150u * kSamplesPer10ms);
  const std::span tail(heard.end() - 50 * kSamplesPer10ms, heard.end());
  EXPECT_GT(test_support::rms(tail), 0.2);
  EXPECT_NEAR(test_support::dominant_frequency(tail), 440.0, 20.0);

  ASSERT_TRUE(ours->send_data({.payload = "ping", .reliable = true}).has_value());
  EXPECT_EQ(sdk.line_starting("data "), "ping reliable=true");
  auto pong = wait_for<event::DataReceived>(*ours, [](const auto& e) { return e.message.payload == "pong"; });
  ASSERT_TRUE(pong.has_value());
  EXPECT_TRUE(pong->message.reliable);
  EXPECT_EQ(pong->message.sender_identity, "@sdk:x");

  // The SDK's client takes a participant for encrypted only when its tracks and its data are.
  ASSERT_TRUE(ours->send_data({.payload = "encrypted?", .reliable = true}).has_value());
  EXPECT_EQ(sdk.line_starting("encrypted @ours:x "), key.empty() ? "false" : "true");

  const auto loudness = sdk.line_starting("heard ");
  ASSERT_TRUE(loudness.has_value());
  EXPECT_GT(std::stod(*loudness), 0.2) << "what the SDK's client heard of our tone";
  if (key.empty()) {
    EXPECT_TRUE(wait_for<event::DataReceived>(*listener, [](const auto& e) {
      return e.message.sender_identity == "@sdk:x" && e.message.payload.starts_with("heard ");
    }));
  } else {
    EXPECT_TRUE(wait_for<event::EncryptionStateChanged>(*listener, [](const auto& e) {
      return e.participant_identity == "@sdk:x" && e.state == EncryptionState::decryption_failed;
    })) << "the SDK's report reached a participant without the key sealed";
    EXPECT_FALSE(wait_for<event::DataReceived>(*listener, 0ms));
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, SdkPeerTest,
                         testing::Combine(testing::ValuesIn(kSdkReleases),
                                          testing::Values("", "a key both sides share")),
                         [](const auto& param) {
                           return std::get<0>(param.param).name +
                                  (std::get<1>(param.param).empty() ? "Clear" : "FrameEncrypted");
                         });

// The SDK's client publishes its camera as current clients do, one stream of layers (simulcast_source.mjs):
// our client receives the layer it asks for.
class SdkSimulcastTest : public RoomTest, public testing::WithParamInterface<SdkRelease> {};

// The first picture of `width` that `stream` shows within a minute (the sender finds the bandwidth for
// its upper layers only after some seconds, more on a loaded machine); `seen` gathers the sizes of the
// others.
std::optional<VideoFrame> picture_of_width(RemoteVideoStream& stream, int width,
                                           std::set<std::pair<int, int>>& seen) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto picture = stream.next(100ms);
    if (picture && picture->width == width)
      return picture;
    if (picture)
      seen.emplace(picture->width, picture->height);
  }
  return std::nullopt;
}

TEST_P(SdkSimulcastTest, OurClientGetsEachLayerOfTheSdksCamera) {
  auto ours = join("@ours:x");
  ASSERT_TRUE(ours);
  const std::string token =
      mint_access_token("brelk-dev", "e2e-secret", {.identity = "@sdk:x", .name = "sdk", .room = "!voice:x"},
                        std::chrono::system_clock::now(), std::chrono::seconds(600));
  conformance::NodePeer sdk("simulcast_source.mjs",
                            {"BRELK_PEER_URL=" + server_->url(), "BRELK_PEER_TOKEN=" + token,
                             "BRELK_PEER_SDK=" + GetParam().package});
  ASSERT_TRUE(sdk.line_starting("published ").has_value());
  auto subscribed = wait_for<event::TrackSubscribed>(*ours);
  ASSERT_TRUE(subscribed.has_value());
  EXPECT_TRUE(subscribed->publication.simulcast);
  auto stream = ours->remote_video(subscribed->publication.sid);
  ASSERT_NE(stream, nullptr);

  struct Step {
    VideoQuality asked;
    int width;
    int height;
  };
  // The sender adds its upper layers as it finds the bandwidth: lowest first.
  for (const Step& step : std::vector<Step>{{VideoQuality::low, 320, 180},
                                            {VideoQuality::medium, 640, 360},
                                            {VideoQuality::high, 1280, 720},
                                            {VideoQuality::low, 320, 180}}) {
    ASSERT_TRUE(ours->set_video_quality(subscribed->publication.sid, step.asked).has_value());
    std::set<std::pair<int, int>> seen;
    auto picture = picture_of_width(*stream, step.width, seen);
    if (!picture) {
      std::string sizes;
      for (const auto& [width, height] : seen)
        sizes += " " + std::to_string(width) + "x" + std::to_string(height);
      FAIL() << "no picture " << step.width << " wide came; others:" << sizes;
    }
    EXPECT_EQ(picture->height, step.height);
    const auto colour = test_support::mean_colour(*picture);
    EXPECT_NEAR(colour.y, 150, 8);
    EXPECT_NEAR(colour.u, 90, 8);
    EXPECT_NEAR(colour.v, 200, 8);
  }
}

INSTANTIATE_TEST_SUITE_P(Releases, SdkSimulcastTest, testing::ValuesIn(kSdkReleases),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace brelk::mediaserver
