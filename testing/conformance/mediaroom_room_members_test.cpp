// Our media-room client and the public SDK's client (room_member.mjs) as members of one room of the server
// double: each sees the other speak and stop, and a room of three of each, the SDK's with cameras,
// carries everyone's sound to everyone.
#include <algorithm>
#include <atomic>
#include <set>

#include "testing/conformance/node_peer.h"
#include "testing/mediaserver/room_test_fixture.h"

namespace brelk::mediaserver {
namespace {

const std::vector<std::string> kSdkPackages{"@livekit/rtc-node", "@livekit/rtc-node-current"};

std::string release_name(const std::string& package) {
  return package == kSdkPackages[0] ? "Pinned" : "Current";
}

bool names(const std::vector<std::string>& identities, const std::string& identity) {
  return std::ranges::find(identities, identity) != identities.end();
}

// "a,b,c" as its parts; none for "".
std::vector<std::string> split_commas(std::string_view text) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    const auto comma = text.find(',');
    parts.emplace_back(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return parts;
}

class SdkMembersTest : public RoomTest, public testing::WithParamInterface<std::string> {
 protected:
  // With `camera`, the SDK's client publishes a camera beside its microphone.
  std::unique_ptr<conformance::NodePeer> start_sdk(const std::string& identity, bool camera = false) {
    const std::string token = mint_access_token("brelk-dev", "e2e-secret",
                                                {.identity = identity, .name = identity, .room = "!voice:x"},
                                                std::chrono::system_clock::now(), std::chrono::seconds(600));
    std::vector<std::string> environment{"BRELK_PEER_URL=" + server_->url(), "BRELK_PEER_TOKEN=" + token,
                                         "BRELK_PEER_SDK=" + GetParam()};
    if (camera)
      environment.emplace_back("BRELK_PEER_CAMERA=1");
    return std::make_unique<conformance::NodePeer>("room_member.mjs", environment);
  }

  // Publishes a 1 kHz tone from `room`, played in real time until the test ends, silent while `quiet`.
  std::jthread speak(MediaRoom& room, const std::atomic<bool>& quiet) {
    auto track = room.publish_audio({});
    EXPECT_TRUE(track.has_value()) << track.error().chain_text();
    if (!track)
      return {};
    return std::jthread([track = *track, &quiet](std::stop_token stop) {
      test_support::ToneSource tone(1000.0, 0.5);
      const AudioFrame silence{.samples = std::vector<std::int16_t>(kSamplesPer10ms)};
      auto next = std::chrono::steady_clock::now();
      while (!stop.stop_requested()) {
        const auto frame = tone.next();
        (void)track->push(quiet ? silence : frame);
        next += 10ms;
        std::this_thread::sleep_until(next);
      }
    });
  }

  // Waits for the speakers `room` is told of to name `identity` (or to leave it out).
  bool sees_speaking(MediaRoom& room, const std::string& identity, bool speaking) {
    return wait_for<event::ActiveSpeakersChanged>(
               room, [&](const auto& e) { return names(e.identities, identity) == speaking; }, 30s)
        .has_value();
  }

  // Reads the SDK's lines of speakers from the `read`-th on until one names `identity` (or leaves it
  // out); `read` then counts the lines taken.
  static bool sdk_sees_speaking(conformance::NodePeer& sdk, std::size_t& read, const std::string& identity,
                                bool speaking) {
    while (const auto speakers = sdk.nth_line_starting("speakers ", read)) {
      ++read;
      if (names(split_commas(*speakers), identity) == speaking)
        return true;
    }
    return false;
  }
};

TEST_P(SdkMembersTest, EachSeesTheOtherSpeakAndStop) {
  auto sdk = start_sdk("@sdk:x");
  ASSERT_TRUE(sdk->line_starting("published").has_value());
  auto ours = join("@ours:x");
  ASSERT_TRUE(ours);
  std::atomic<bool> quiet = false;
  auto player = speak(*ours, quiet);

  EXPECT_TRUE(sees_speaking(*ours, "@sdk:x", true)) << "ours never saw the SDK's client speak";
  std::size_t read = 0;
  EXPECT_TRUE(sdk_sees_speaking(*sdk, read, "@ours:x", true)) << "the SDK's client never saw ours speak";

  ASSERT_TRUE(ours->send_data({.payload = "quiet", .reliable = true}).has_value());
  EXPECT_TRUE(sees_speaking(*ours, "@sdk:x", false)) << "ours never saw the SDK's client stop";
  quiet = true;
  EXPECT_TRUE(sdk_sees_speaking(*sdk, read, "@ours:x", false)) << "the SDK's client never saw ours stop";
}

INSTANTIATE_TEST_SUITE_P(Releases, SdkMembersTest, testing::ValuesIn(kSdkPackages),
                         [](const auto& param) { return release_name(param.param); });

// Three of the SDK's clients in the room first, each with its camera on, then three of ours: everyone
// hears all five others. The SDK's offers name no track by its section: the server must tell the
// microphone from the camera by the sections' msids, or the SDK's clients get one track's media under
// the other's publication and abort.
class SdkCrowdTest : public SdkMembersTest {};

TEST_P(SdkCrowdTest, ThreeOfEachHearAllTheOthers) {
  const std::vector<std::string> sdk_names{"@sdk1:x", "@sdk2:x", "@sdk3:x"};
  const std::vector<std::string> our_names{"@ours1:x", "@ours2:x", "@ours3:x"};
  std::vector<std::unique_ptr<conformance::NodePeer>> sdks;
  for (const auto& identity : sdk_names) {
    sdks.push_back(start_sdk(identity, /*camera=*/true));
    ASSERT_TRUE(sdks.back()->line_starting("published").has_value()) << identity << " did not publish";
  }
  std::vector<std::unique_ptr<MediaRoom>> ours;
  std::vector<std::jthread> players;
  const std::atomic<bool> quiet = false;
  for (const auto& identity : our_names) {
    ours.push_back(join(identity));
    ASSERT_TRUE(ours.back()) << identity;
    players.push_back(speak(*ours.back(), quiet));
  }

  for (std::size_t i = 0; i < sdks.size(); ++i) {
    for (const auto& other : sdk_names) {
      if (other == sdk_names[i])
        continue;
      const auto heard = sdks[i]->line_starting("heard " + other + " ");
      ASSERT_TRUE(heard.has_value()) << sdk_names[i] << " ended before it heard " << other;
      EXPECT_GT(std::stod(*heard), 0.2) << sdk_names[i] << " hearing " << other;
    }
    for (const auto& other : our_names) {
      const auto heard = sdks[i]->line_starting("heard " + other + " ");
      ASSERT_TRUE(heard.has_value()) << sdk_names[i] << " ended before it heard " << other;
      EXPECT_GT(std::stod(*heard), 0.2) << sdk_names[i] << " hearing " << other;
    }
    EXPECT_TRUE(sdks[i]->lines_starting("error").empty())
        << sdk_names[i] << ": " << sdks[i]->lines_starting("error")[0];
  }
  for (std::size_t i = 0; i < ours.size(); ++i) {
    std::set<std::string> heard;
    while (heard.size() < 5) {
      auto subscribed = wait_for<event::TrackSubscribed>(
          *ours[i], [](const auto& e) { return e.publication.kind == TrackKind::audio; });
      ASSERT_TRUE(subscribed.has_value()) << our_names[i] << " heard only " << heard.size();
      auto stream = ours[i]->remote_audio(subscribed->publication.sid);
      ASSERT_NE(stream, nullptr);
      const auto samples = listen(*stream, 100);
      ASSERT_GE(samples.size(), 100u * kSamplesPer10ms);
      const std::span tail(samples.end() - 50 * kSamplesPer10ms, samples.end());
      EXPECT_GT(test_support::rms(tail), 0.2)
          << our_names[i] << " hearing " << subscribed->participant_identity;
      heard.insert(subscribed->participant_identity);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Releases, SdkCrowdTest, testing::Values(kSdkPackages[1]),
                         [](const auto& param) { return release_name(param.param); });

}  // namespace
}  // namespace brelk::mediaserver
