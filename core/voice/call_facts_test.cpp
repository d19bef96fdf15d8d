/*
 * Checks that scaled counters come out of the diagnostics in plain units, and that band figures
 * follow the members present, not the measurements.
 */
#include "core/voice/call_facts.h"

#include <gtest/gtest.h>

namespace brelk::voice {
namespace {

TEST(CallFacts, TheReceivedVideoFiguresReachTheDiagnostics) {
  CallCounters counters;
  counters.video_frames_rx = 31;
  counters.video_width = 1280;
  counters.video_height = 720;
  // Stored times ten, so 1605 reads back as 160.5; rms is stored times a thousand, so 250 becomes
  // 0.25.
  counters.video_luma = 1605;
  counters.rms = 250;
  const auto diagnostics = voice_link_status(counters, 1, true, {"ann"});
  EXPECT_EQ(diagnostics.video_frames_rx, 31U);
  EXPECT_EQ(diagnostics.video_size, (std::array<std::uint64_t, 2>{1280, 720}));
  EXPECT_EQ(diagnostics.video_luma, 160.5);
  EXPECT_EQ(diagnostics.rms, 0.25);
}

TEST(CallFacts, AParticipantsBandIsTheLastMeasured) {
  const std::vector<mediaroom::Participant> remote{{.identity = "ann"}, {.identity = "bob"}};
  // "gone" was measured but is absent, so it gets no entry; "bob" is present but unmeasured and
  // gets 0.
  const auto figures = participant_figures(remote, {}, {}, {{"ann", 8000}, {"gone", 20000}});
  ASSERT_EQ(figures.size(), 2U);
  EXPECT_EQ(figures.at("ann").band, 8000U);
  EXPECT_EQ(figures.at("bob").band, 0U);
}

}  // namespace
}  // namespace brelk::voice
