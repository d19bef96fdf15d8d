/*
 * Feeds hand-made call and audio records, together with an application state, through
 * build_voice_view and checks the resulting JSON. The fixture owns all the inputs, so a test
 * changes them first and then builds the view. The last test drives counter_rate_per_second alone,
 * on a virtual clock that moves when the test advances it.
 */
#include "core/snapshot/voice_view.h"

#include <gtest/gtest.h>

namespace brelk::snapshot {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Every virtual of the handle has a default body, so an empty class is enough to make the session
// pointer non-null.
class NullSession final : public state::VoiceSessionHandle {};

class VoiceViewTest : public ::testing::Test {
 protected:
  // Builds a new view on each call from pointers to the fixture's records, so later edits show in
  // the next call. User stubs collect in users_ across calls.
  json view() {
    return build_voice_view(state_, VoiceInputs{&call_, &audio_, "@me:x", "!srv:x"}, clock_, users_);
  }
  void join() {
    state_.voice_room = "!v:x";
    state_.voice = std::make_shared<NullSession>();
  }

  state::AppState state_;
  CallFacts call_;
  AudioFacts audio_;
  rt::VirtualClock clock_;
  UserTable users_;
};

TEST_F(VoiceViewTest, NullUnlessBothTheRoomAndTheSessionExist) {
  EXPECT_TRUE(view().is_null());
  state_.voice_room = "!v:x";
  EXPECT_TRUE(view().is_null());
  // Clears the room so that the last case has a session alone.
  state_.voice_room.reset();
  state_.voice = std::make_shared<NullSession>();
  EXPECT_TRUE(view().is_null());
}

TEST_F(VoiceViewTest, AViewWithNobodyElseCarriesEveryKey) {
  join();
  state_.deafened = true;
  // JSON has no NaN, so the view has to turn this figure into an explicit null.
  state_.voice_loss = std::numeric_limits<float>::quiet_NaN();
  const json v = view();
  std::vector<std::string> keys;
  for (const auto& [key, value] : v.items()) {
    keys.push_back(key);
  }
  // The JSON object iterates its keys in sorted order, which is why this list is alphabetical.
  EXPECT_EQ(keys, (std::vector<std::string>{"aloneLeaveMin", "aloneSecs", "channelId", "link", "loss",
                                            "members", "mic", "monitoring", "noise", "output", "ping",
                                            "selfCamera", "selfDeafened", "selfMuted", "serverId",
                                            "speakingMuted", "stats", "streams"}));
  EXPECT_EQ(v["channelId"], "voice:!v:x");
  EXPECT_EQ(v["serverId"], "!srv:x");
  EXPECT_TRUE(v["loss"].is_null());
  EXPECT_TRUE(v["mic"].is_null());
  EXPECT_TRUE(v["aloneSecs"].is_null());
  EXPECT_EQ(v["aloneLeaveMin"], 10);
  EXPECT_EQ(v["selfMuted"], false);
  EXPECT_EQ(v["noise"], "standard");
  EXPECT_EQ(v["stats"]["speakers"], nlohmann::json::array());
  // Deafened counts as muted in the member entry: mic_muted is still false here, and selfMuted
  // above stays false.
  EXPECT_EQ(v["members"], json::array({{{"userId", "@me:x"},
                                        {"muted", true},
                                        {"deafened", true},
                                        {"speaking", false},
                                        {"quality", "good"}}}));
}

TEST_F(VoiceViewTest, MembersStreamsAndTheirOwners) {
  join();
  state_.mic_muted = true;
  state_.participant_user_ids = {{"dev-ann", "@ann:x"}};
  state_.user_volumes["@ann:x"] = {0, true};
  // 90.7 seconds alone must come out as 90: the fraction is dropped, not rounded.
  state_.alone_since = clock_.now() - 90'700ms;
  call_.local_audio = true;
  call_.local_identity = "me-dev";
  call_.stats.speakers = {"me-dev", "dev-ann"};
  // Only dev-ann has a known user id and a participant state; xyz has neither and exercises the
  // fallbacks.
  call_.remote_participants = {"dev-ann", "xyz"};
  call_.participant_states["dev-ann"] = {"poor", 4000, true, false};
  call_.shares = {{"s1", "Screen", std::nullopt, "app", 1920, 0, 100, 1080, 30, false}};
  call_.camera = CameraFacts{"cam", "Camera", 10, 640, 480};
  call_.remote_streams = {{"r1", "dev-ann", "Cam", "camera", 0, 320, 240, 12},
                          {"r2", "dev-ann", "Game", "screen", 1, 1280, 0, 0}};
  audio_.spoke_within_1500ms = true;
  audio_.status.input_name = "Mic";
  audio_.mic_permission = "ok";
  call_.stats.mic_error = true;
  const json v = view();
  // The microphone error yields "missing" even though the permission is "ok", and the device name
  // is still shown.
  EXPECT_EQ(v["mic"], (json{{"state", "missing"}, {"name", "Mic"}}));
  EXPECT_EQ(v["output"], (json{{"state", "ok"}, {"name", ""}}));
  // Speech within the last 1.5 seconds while the microphone is muted raises this hint, though the
  // member entry reads as not speaking.
  EXPECT_EQ(v["speakingMuted"], true);
  EXPECT_EQ(v["aloneSecs"], 90);
  const json& members = v["members"];
  ASSERT_EQ(members.size(), 3U);
  EXPECT_EQ(members[0]["speaking"], false);  // muted
  EXPECT_EQ(members[0]["camera"], true);
  EXPECT_EQ(members[0]["streams"], json::array({"s1"}));
  // The camera stream r1 sets the camera flag and stays out of the streams list, which holds just
  // the screen r2. A stored volume of 0 is reported as 0, not as the default 100.
  EXPECT_EQ(members[1], (json{{"userId", "@ann:x"},
                              {"speaking", true},
                              {"muted", true},
                              {"deafened", false},
                              {"quality", "poor"},
                              {"volume", 0},
                              {"localMuted", true},
                              {"band", 4000},
                              {"camera", true},
                              {"streams", {"r2"}}}));
  // An identity without a user id gets one made from the identity itself, and a user stub under
  // that id.
  EXPECT_EQ(members[2]["userId"], "@xyz:livekit");
  EXPECT_EQ(members[2]["quality"], "unknown");
  EXPECT_FALSE(members[2].contains("streams"));
  EXPECT_TRUE(users_.contains("@xyz:livekit"));
  const json& streams = v["streams"];
  // The order is the user's share, the user's camera, then the remote streams as given.
  ASSERT_EQ(streams.size(), 4U);
  EXPECT_EQ(streams[0]["res"], "0p");
  EXPECT_EQ(streams[0]["audioError"], nullptr);
  EXPECT_EQ(streams[1]["id"], "cam");
  EXPECT_EQ(streams[1]["viewers"], 0);
  EXPECT_EQ(streams[2]["res"], "240p");
  // The remote stream r2 gives an empty text, whereas the user's own share above gives "0p".
  EXPECT_EQ(streams[3]["res"], "");
  EXPECT_EQ(streams[3]["viewers"], 1);  // only the user watches it
  // The owner's voice volume of 0 does not carry over to the audio of her stream.
  EXPECT_EQ(streams[3]["audioVolume"], 100);
}

TEST(RateSampler, AveragesOverAcceptedSamples) {
  rt::VirtualClock clock;
  std::map<std::string, state::RateSample> samples;
  EXPECT_EQ(counter_rate_per_second(samples, "s", 100, clock), 0U);
  clock.advance(500ms);
  // The early sample must not replace the stored one. The next call then measures 161 - 100 over 2
  // s; from 130 it would be 31 frames in 1.5 s, about 21.
  EXPECT_EQ(counter_rate_per_second(samples, "s", 130, clock), 0U);  // under 0.9 s: the stored rate
  clock.advance(1500ms);
  EXPECT_EQ(counter_rate_per_second(samples, "s", 161, clock), 31U);  // 61 frames in 2 s: 30.5 rounds up
  clock.advance(1s);
  // The lower count still becomes the new base, so the next rate is 40 - 10 over one second.
  EXPECT_EQ(counter_rate_per_second(samples, "s", 10, clock), 0U);  // a counter that went back
  clock.advance(1s);
  EXPECT_EQ(counter_rate_per_second(samples, "s", 40, clock), 30U);
}

}  // namespace
}  // namespace brelk::snapshot
