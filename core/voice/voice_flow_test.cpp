#include "core/voice/voice_flow.h"

#include <gtest/gtest.h>

namespace brelk::voice {
namespace {

using namespace std::chrono_literals;
using mediaroom::TrackKind;
using mediaroom::TrackSource;

mediaroom::Participant member(std::string identity, std::string mic_sid, bool muted = false) {
  return {.identity = std::move(identity),
          .tracks = {{.sid = std::move(mic_sid),
                      .kind = TrackKind::audio,
                      .source = TrackSource::microphone,
                      .muted = muted}}};
}

mediaroom::TrackStats inbound(std::string sid, std::uint64_t packets) {
  return {.track_sid = std::move(sid), .kind = TrackKind::audio, .outbound = false, .packets = packets};
}

TEST(VoiceFlowTest, OnlyUnmutedMicrophonesAreExpectedToSpeak) {
  auto sharer = member("carol", "TR_c");
  sharer.tracks.push_back(
      {.sid = "TR_s", .kind = TrackKind::audio, .source = TrackSource::screen_share_audio});
  const auto expected = expected_voices({member("ann", "TR_a"), member("bob", "TR_b", true), sharer}, false);
  EXPECT_EQ(expected, (std::vector<ExpectedVoice>{{"ann", "TR_a"}, {"carol", "TR_c"}}));
}

TEST(VoiceFlowTest, TheReceivedPacketsOfATrackAreItsInboundAudioEntries) {
  const std::vector<mediaroom::TrackStats> report = {
      inbound("TR_a", 40),
      {.track_sid = "TR_a", .kind = TrackKind::audio, .outbound = true, .packets = 900},
      inbound("TR_b", 7),
  };
  EXPECT_EQ(voice_packets(report, "TR_a"), 40u);
  EXPECT_EQ(voice_packets(report, "TR_c"), std::nullopt);
}

// One report a second, as the watch takes them: the packets Ann's voice has brought by then.
struct Second {
  std::uint64_t packets;
  VoiceFlowStep step;
  bool muted = false;
  bool deafened = false;
};

void run(VoiceFlow& flow, rt::Clock::TimePoint& now, const std::vector<Second>& seconds) {
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    const auto& [packets, step, muted, deafened] = seconds[i];
    SCOPED_TRACE(i);
    now += 1s;
    EXPECT_EQ(flow.step(expected_voices({member("ann", "TR_a", muted)}, deafened), {inbound("TR_a", packets)},
                        {}, now),
              step);
  }
}

const VoiceFlowStep kFine{};
const VoiceFlowStep kRejoin{.rejoin = true, .silent = {}};
const VoiceFlowStep kSilent{.silent = {"ann"}};

TEST(VoiceFlowTest, AVoiceThatStopsFor5SecondsMakesTheCallRejoinThenShowsTheMemberSilent) {
  VoiceFlow flow;
  rt::Clock::TimePoint now{};
  // Flowing, then nothing more: the fifth second without a packet rejoins.
  run(flow, now,
      {{50, kFine}, {100, kFine}, {100, kFine}, {100, kFine}, {100, kFine}, {100, kFine}, {100, kRejoin}});
  // The new session counts afresh and brings nothing either: one more rejoin, then the member is silent.
  run(flow, now, {{3, kFine}, {3, kFine}, {3, kFine}, {3, kFine}, {3, kFine}, {3, kRejoin}});
  run(flow, now, {{2, kFine}, {2, kFine}, {2, kFine}, {2, kFine}, {2, kFine}, {2, kSilent}, {2, kSilent}});
  // The voice comes back: it is fine again, and a later stall may rejoin again.
  run(flow, now, {{9, kFine}, {9, kFine}, {9, kFine}, {9, kFine}, {9, kFine}, {9, kRejoin}});
}

TEST(VoiceFlowTest, AVoiceHeardAgainAfterARejoinEndsTheRun) {
  VoiceFlow flow;
  rt::Clock::TimePoint now{};
  run(flow, now, {{10, kFine}, {10, kFine}, {10, kFine}, {10, kFine}, {10, kFine}, {10, kRejoin}});
  run(flow, now,
      {{1, kFine}, {60, kFine}, {60, kFine}, {60, kFine}, {60, kFine}, {60, kFine}, {60, kRejoin}});
  run(flow, now, {{1, kFine}, {1, kFine}, {1, kFine}, {1, kFine}, {1, kFine}, {1, kRejoin}});
}

TEST(VoiceFlowTest, AMutedMemberIsNotExpectedToSend) {
  VoiceFlow flow;
  rt::Clock::TimePoint now{};
  run(flow, now, std::vector<Second>(20, {.packets = 10, .step = kFine, .muted = true}));
  // Unmuted, it has the whole limit from then on.
  run(flow, now, {{10, kFine}, {10, kFine}, {10, kFine}, {10, kFine}, {10, kFine}, {10, kRejoin}});
}

TEST(VoiceFlowTest, NoVoiceIsExpectedWhileTheUserIsDeafened) {
  VoiceFlow flow;
  rt::Clock::TimePoint now{};
  run(flow, now, {{50, kFine}, {100, kFine}});
  // The server sends nothing of Ann to a deafened user, however long it lasts.
  run(flow, now, std::vector<Second>(20, {.packets = 100, .step = kFine, .deafened = true}));
  // Undeafened, her voice has the whole limit from then on.
  run(flow, now, {{100, kFine}, {100, kFine}, {100, kFine}, {100, kFine}, {100, kFine}, {100, kRejoin}});
}

TEST(VoiceFlowTest, ATrackWithoutStatisticsIsAwaitedUntilARejoinForSilence) {
  VoiceFlow flow;
  rt::Clock::TimePoint now{};
  const auto without_entries = [&](int seconds, const std::vector<VoiceFlowStep>& last) {
    for (int i = 0; i < seconds; ++i) {
      SCOPED_TRACE(i);
      now += 1s;
      const auto step = flow.step(expected_voices({member("ann", "TR_a")}, false), {}, {}, now);
      EXPECT_EQ(step, i + last.size() >= static_cast<std::size_t>(seconds) ? last[i + last.size() - seconds]
                                                                           : kFine);
    }
  };
  // Its first packet has not come yet.
  without_entries(20, {kFine});
  run(flow, now, {{10, kFine}, {10, kFine}, {10, kFine}, {10, kFine}, {10, kFine}, {10, kRejoin}});
  // The new session brings not even a first packet.
  without_entries(6, {kRejoin});
  without_entries(7, {kSilent, kSilent});
}

TEST(VoiceFlowTest, AVoiceWhoseEntryTheEngineDropsOnceItStopsIsStillSilent) {
  VoiceFlow flow;
  rt::Clock::TimePoint now{};
  const auto expected = expected_voices({member("ann", "TR_a")}, false);
  const auto second = [&](std::vector<mediaroom::TrackStats> report) {
    now += 1s;
    return flow.step(expected, report, {"ann"}, now);
  };
  EXPECT_EQ(second({inbound("TR_a", 50)}), kFine);
  EXPECT_EQ(second({inbound("TR_a", 100)}), kFine);
  // Two seconds without a packet, then the engine forgets the source, as it does a few seconds in.
  EXPECT_EQ(second({inbound("TR_a", 100)}), kFine);
  EXPECT_EQ(second({inbound("TR_a", 100)}), kFine);
  EXPECT_EQ(second({}), kFine);
  EXPECT_EQ(second({}), kFine);
  EXPECT_EQ(second({}), kRejoin);
  // The engine counts the source afresh once its packets come again.
  run(flow, now, {{40, kFine}, {90, kFine}, {140, kFine}});
}

TEST(VoiceFlowTest, AnIntervalFlowsWithNewPacketsWhoseSoundIsMostlyReal) {
  struct Case {
    std::string_view what;
    VoiceReceipt before;
    VoiceReceipt after;
    bool flowed;
  };
  const Case cases[] = {
      {"no new packet", {10, 0, 0, 0}, {10, 0, 0, 0}, false},
      {"packets, no samples counted", {10, 0, 0, 0}, {60, 0, 0, 0}, true},
      {"all of it heard", {10, 1000, 0, 0}, {60, 49'000, 0, 0}, true},
      {"a little concealed", {10, 1000, 200, 0}, {60, 49'000, 2'200, 0}, true},
      {"a third concealed", {10, 1000, 0, 0}, {60, 49'000, 15'000, 0}, true},
      {"90 ms of every 210 ms heard, the rest concealed", {10, 1000, 0, 0}, {60, 49'000, 27'429, 0}, false},
      {"most of it let go unplayed", {10, 1000, 0, 500}, {60, 49'000, 0, 30'500}, false},
      {"samples without new packets", {10, 1000, 0, 0}, {10, 49'000, 0, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(voice_flowed(c.before, c.after), c.flowed) << c.what;
  }
}

TEST(VoiceFlowTest, PacketsThatKeepComingWhileMostOfTheTimeIsSilentMakeTheCallRejoin) {
  VoiceFlow flow;
  rt::Clock::TimePoint now{};
  const auto expected = expected_voices({member("ann", "TR_a")}, false);
  VoiceReceipt sum{};
  const auto second = [&](std::uint64_t packets, std::uint64_t samples, std::uint64_t concealed) {
    now += 1s;
    sum.packets += packets;
    sum.samples += samples;
    sum.concealed += concealed;
    auto entry = inbound("TR_a", sum.packets);
    entry.samples_received = sum.samples;
    entry.concealed_samples = sum.concealed;
    return flow.step(expected, {entry}, {}, now);
  };
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(second(50, 48'000, 0), kFine) << i;
  }
  // 90 ms of sound, then 120 ms covered up by the decoder, over and over, while packets keep coming.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(second(21, 48'000, 27'429), kFine) << i;
  }
  EXPECT_EQ(second(21, 48'000, 27'429), kRejoin);
  // The new session's packets come as full sound: the call is fine again.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(second(50, 48'000, 0), kFine) << i;
  }
  // Then packets come at full rate but the decoder covers most of them: a rejoin again after 5 s.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(second(50, 48'000, 40'000), kFine) << i;
  }
  EXPECT_EQ(second(50, 48'000, 40'000), kRejoin);
}

// Ann's voice stops while Cid's keeps coming: whether a new session can help depends on whether the
// server still hears Ann.
TEST(VoiceFlowTest, AMemberTheServerDoesNotHearWhileOthersComeIsShownLostWithoutARejoin) {
  struct Case {
    std::string_view what;
    std::vector<std::string> speakers;
    VoiceFlowStep fifth_second;
  };
  const Case cases[] = {
      {"Ann's microphone open but sending nothing", {"cid"}, kSilent},
      {"Ann silent on the server too", {}, kSilent},
      {"the server hears Ann speak", {"ann", "cid"}, kRejoin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VoiceFlow flow;
    rt::Clock::TimePoint now{};
    const auto expected = expected_voices({member("ann", "TR_a"), member("cid", "TR_c")}, false);
    const auto second = [&](std::uint64_t ann_packets, std::uint64_t cid_packets) {
      now += 1s;
      return flow.step(expected, {inbound("TR_a", ann_packets), inbound("TR_c", cid_packets)}, c.speakers,
                       now);
    };
    EXPECT_EQ(second(50, 50), kFine);
    EXPECT_EQ(second(100, 100), kFine);
    for (std::uint64_t i = 1; i <= 4; ++i) {
      EXPECT_EQ(second(100, 100 + 50 * i), kFine) << i;
    }
    EXPECT_EQ(second(100, 400), c.fifth_second);
    if (c.fifth_second == kSilent) {
      // Her voice comes again: she is fine, and no rejoin was spent on her.
      EXPECT_EQ(second(150, 450), kFine);
    }
  }
}

TEST(VoiceFlowTest, WhenNoVoiceComesAtAllTheCallRejoinsWhateverTheServerHears) {
  VoiceFlow flow;
  rt::Clock::TimePoint now{};
  const auto expected = expected_voices({member("ann", "TR_a"), member("cid", "TR_c")}, false);
  const auto second = [&](std::uint64_t packets) {
    now += 1s;
    return flow.step(expected, {inbound("TR_a", packets), inbound("TR_c", packets)}, {}, now);
  };
  EXPECT_EQ(second(50), kFine);
  EXPECT_EQ(second(100), kFine);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(second(100), kFine) << i;
  }
  EXPECT_EQ(second(100), kRejoin);
}

}  // namespace
}  // namespace brelk::voice
