/*
 * Pins the exact results of the voice watch rules with facts built in place, so no call, clock or
 * audio device is needed. Single-value rules are checked at the edges where their answer flips.
 * The signature is compared once as a whole text and then by changing one fact at a time, and
 * device notices are compared as JSON, order included.
 */
#include "core/voice/voice_watch_rules.h"

#include <gtest/gtest.h>

namespace brelk::voice {
namespace {

using namespace std::chrono_literals;

// The refused texts fail for different reasons: "" and "+" leave no digits, "-3", "abc" and " 3"
// fail at the first character, "3s" has text left over, and the last overflows. "0" is accepted
// and gives a unit of no length.
TEST(AloneUnit, OnlyAnUnsignedDecimalReplacesTheMinute) {
  const std::pair<std::optional<std::string>, std::chrono::seconds> cases[] = {
      {std::nullopt, 60s},
      {"3", 3s},
      {"+3", 3s},
      {"0", 0s},
      {"", 60s},
      {"+", 60s},
      {"-3", 60s},
      {"abc", 60s},
      {"3s", 60s},
      {" 3", 60s},
      {"18446744073709551616", 60s},  // past 64 bits
  };
  for (const auto& [text, unit] : cases) {
    EXPECT_EQ(alone_unit(text), unit) << text.value_or("(unset)");
  }
}

TEST(MustLeaveAlone, AfterTheMinutesOfTheUnitAndNeverWithZero) {
  // 29 / 10 is 2, short of the unit of 3; 30 / 10 is 3 and reaches it.
  EXPECT_FALSE(must_leave_alone(29s, 10, 3s));
  EXPECT_TRUE(must_leave_alone(30s, 10, 3s));
  EXPECT_FALSE(must_leave_alone(std::chrono::seconds(1'000'000), 0, 60s));
  // With a unit of 0 s, any time from 0 up is enough to leave; a negative one is not.
  EXPECT_FALSE(must_leave_alone(-5s, 1, 0s)) << "a clock that reads earlier counts as no time";
  // The quotient is about 2.3 billion, far below the unit, while the unit times 4,000,000,000
  // would not fit 64 bits.
  EXPECT_FALSE(must_leave_alone(std::chrono::seconds(std::numeric_limits<std::int64_t>::max() - 1),
                                4'000'000'000u,
                                std::chrono::seconds(std::numeric_limits<std::int64_t>::max() / 2)))
      << "no overflow of the unit times the minutes";
}

// 9 and 10 lie on either side of the first step: 9 / 10 + 1 is 1 and 10 / 10 + 1 is 2.
TEST(PingBucket, TenMillisecondSteps) {
  EXPECT_EQ(ping_bucket(0), 0u);
  EXPECT_EQ(ping_bucket(9), 1u);
  EXPECT_EQ(ping_bucket(10), 2u);
}

TEST(ServerLabel, TheHostOfAnAddress) {
  EXPECT_EQ(server_label("wss://media-host:443/rtc"), "media-host");
  EXPECT_EQ(server_label("media-host:7880"), "media-host");
  // A second "://" later in the address must not be taken for the scheme.
  EXPECT_EQ(server_label("https://a.example/x://b"), "a.example");
  EXPECT_EQ(server_label("plain"), "plain");
}

TEST(VoiceSignature, ChangesWithWhatTheScreenShowsOnly) {
  snapshot::CallFacts call;
  call.remote_participants = {"b", "a"};
  call.stats.speakers = {"b", "a"};
  call.participant_states["b"] = {.quality = "good", .muted = true};
  call.participant_states["a"] = {.quality = "poor"};
  snapshot::AudioFacts audio;
  const SignatureFacts facts{.ping_ms = 42, .route = "udp", .share_ids = {"s1"}, .alone = false};
  // Participants stay "b,a" as given, while speakers and figures come out sorted. 42 ms gives
  // "ping5", and without local audio there is no "me" or "mic" part.
  EXPECT_EQ(voice_signature(call, audio, facts),
            "b,a,spka+b,ping5,routeudp,s1 0fps 0w,afalsefalsepoor,btruefalsegood,qgood,alonefalse,cam");

  call.local_audio = true;  // a real microphone adds its activity and the speaking-while-muted mark
  audio.mic_permission = "ok";
  audio.spoke_within_1500ms = true;
  auto muted = facts;
  muted.muted = true;
  // Just the microphone part differs: "micokfalse" against "micoktrue".
  EXPECT_NE(voice_signature(call, audio, facts), voice_signature(call, audio, muted));
  auto deafened = muted;
  deafened.deafened = true;
  EXPECT_EQ(voice_signature(call, audio, facts), voice_signature(call, audio, deafened))
      << "a deafened user is not told they speak while muted";
}

TEST(VoiceSignature, AnOwnSharesRateAndWatchersAreShown) {
  snapshot::CallFacts call;
  const snapshot::AudioFacts audio;
  SignatureFacts facts{.share_ids = {"s1"}};
  // The share has neither a rate nor viewers yet, so its part reads "s1 0fps 0w".
  const std::string idle = voice_signature(call, audio, facts);
  facts.share_rates["s1"] = 30;
  const std::string sending = voice_signature(call, audio, facts);
  EXPECT_NE(sending, idle);
  call.viewers["s1"] = 2;
  EXPECT_NE(voice_signature(call, audio, facts), sending);
  EXPECT_NE(voice_signature(call, audio, facts).find("s1 30fps 2w"), std::string::npos);
  // Its sound ending by itself shows.
  snapshot::ShareFacts share;
  share.id = "s1";
  share.audio_running = true;
  call.shares.push_back(share);
  const std::string sounding = voice_signature(call, audio, facts);
  EXPECT_NE(sounding.find("s1 30fps 2w sound"), std::string::npos);
  // The share stays listed; the cleared flag alone removes " sound" from its part.
  call.shares.back().audio_running = false;
  EXPECT_NE(voice_signature(call, audio, facts), sounding);
}

TEST(GoneDevices, OutputsThenInputsWithTheDefaultNow) {
  records::AudioDeviceList before;
  // The marked device is second on purpose, to show that the mark beats the position.
  before.inputs = {{.id = "1", .name = "USB"}, {.id = "2", .name = "Built-in", .is_default = true}};
  before.outputs = {{.id = "3", .name = "Headset"}};
  const auto kept = device_names(before);
  EXPECT_EQ(kept.default_input, "Built-in");
  EXPECT_EQ(kept.default_output, "Headset") << "the first device when none is marked";

  records::AudioDeviceList after;
  // The id is unchanged but names are what is compared, so "Built-in" counts as gone. Nothing is
  // marked, so the renamed device becomes the default; with no outputs left, that default is "".
  after.inputs = {{.id = "2", .name = "Built-in (renamed)"}};
  EXPECT_EQ(records::to_value(gone_device_notices(kept, device_names(after))), nlohmann::json::parse(R"json([
    {"code": "out_gone", "args": {"name": "Headset", "now": ""}},
    {"code": "mic_gone", "args": {"name": "USB", "now": "Built-in (renamed)"}},
    {"code": "mic_gone", "args": {"name": "Built-in", "now": "Built-in (renamed)"}}
  ])json"));
  EXPECT_TRUE(gone_device_notices(kept, kept).empty());
}

}  // namespace
}  // namespace brelk::voice
