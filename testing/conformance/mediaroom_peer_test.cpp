// Our media-room client and a libwebrtc-based client of the protocol's public SDK (mediaroom_peer.mjs)
// in one room of the server double: audio both ways, a reliable data message both ways, with and
// without frame encryption under a shared key.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "testing/mediaserver/room_test_fixture.h"

namespace brelk::mediaserver {
namespace {

extern "C" char** environ;

// The SDK's client in a process of its own (no shell between), its output read line by line; ended
// with the test.
class SdkPeer {
 public:
  SdkPeer(const std::string& url, const std::string& token, const std::string& key) {
    int out[2];
    if (pipe(out) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addchdir_np(&actions, BRELK_CONFORMANCE_DIR);
    std::vector<std::string> env_text{"BRELK_PEER_URL=" + url, "BRELK_PEER_TOKEN=" + token,
                                      "BRELK_PEER_KEY=" + key};
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
      env.push_back(*e);
    for (auto& e : env_text)
      env.push_back(e.data());
    env.push_back(nullptr);
    std::string node = BRELK_NODE;
    std::string script = "mediaroom_peer.mjs";
    char* argv[] = {node.data(), script.data(), nullptr};
    if (posix_spawn(&pid_, node.c_str(), &actions, nullptr, argv, env.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = fdopen(out[0], "r");
  }
  ~SdkPeer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_)
      fclose(out_);
  }
  SdkPeer(const SdkPeer&) = delete;
  SdkPeer& operator=(const SdkPeer&) = delete;

  // The rest of the first line the peer printed that starts with `prefix`, whenever it came; nullopt
  // when the peer ended without printing one.
  std::optional<std::string> line_starting(std::string_view prefix) {
    for (std::size_t i = 0;; ++i) {
      if (i == lines_.size() && !read_line())
        return std::nullopt;
      if (lines_[i].starts_with(prefix))
        return lines_[i].substr(prefix.size());
    }
  }

 private:
  bool read_line() {
    char buffer[4096];
    if (!out_ || !std::fgets(buffer, sizeof buffer, out_))
      return false;
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n')
      line.pop_back();
    lines_.push_back(std::move(line));
    return true;
  }

  pid_t pid_ = -1;
  std::FILE* out_ = nullptr;
  std::vector<std::string> lines_;
};

class SdkPeerTest : public RoomTest, public testing::WithParamInterface<std::string> {};

TEST_P(SdkPeerTest, AudioAndDataCrossBothWays) {
  const std::string key = GetParam();
  std::shared_ptr<KeyProvider> keys;
  if (!key.empty()) {
    keys = std::make_shared<KeyProvider>();
    for (const char* identity : {"@ours:x", "@sdk:x"})
      ASSERT_TRUE(keys->set_key(identity, 0, std::vector<std::uint8_t>(key.begin(), key.end())).has_value());
  }
  auto ours = join("@ours:x", keys);
  ASSERT_TRUE(ours);
  SdkPeer sdk(
      server_->url(),
      mint_access_token("brelk-dev", "e2e-secret", {.identity = "@sdk:x", .name = "sdk", .room = "!voice:x"},
                        std::chrono::system_clock::now(), std::chrono::seconds(600)),
      key);
  ASSERT_TRUE(sdk.line_starting("joined ").has_value());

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

  // The pinned SDK predates data packets sealed with the frame key: data is checked in the clear.
  if (key.empty()) {
    ASSERT_TRUE(ours->send_data({.payload = "ping", .reliable = true}).has_value());
    EXPECT_EQ(sdk.line_starting("data "), "ping reliable=true");
    auto pong =
        wait_for<event::DataReceived>(*ours, [](const auto& e) { return e.message.payload == "pong"; });
    ASSERT_TRUE(pong.has_value());
    EXPECT_TRUE(pong->message.reliable);
    EXPECT_EQ(pong->message.sender_identity, "@sdk:x");
  }

  const auto loudness = sdk.line_starting("heard ");
  ASSERT_TRUE(loudness.has_value());
  EXPECT_GT(std::stod(*loudness), 0.2) << "what the SDK's client heard of our tone";
}

INSTANTIATE_TEST_SUITE_P(Keys, SdkPeerTest, testing::Values("", "a key both sides share"),
                         [](const auto& param) { return param.param.empty() ? "Clear" : "FrameEncrypted"; });

}  // namespace
}  // namespace brelk::mediaserver
