#include "core/voice/receive_stats.h"

#include <gtest/gtest.h>

namespace brelk::voice {
namespace {

mediaroom::TrackStats inbound(std::string sid, std::uint64_t packets, std::int64_t lost) {
  return {.track_sid = std::move(sid), .outbound = false, .packets = packets, .packets_lost = lost};
}

TEST(ReceiveStats, TheTracksLastInboundAudioEntryCounts) {
  auto sent = inbound("mic", 900, 9);
  sent.outbound = true;
  auto video = inbound("mic", 800, 8);
  video.kind = mediaroom::TrackKind::video;
  struct Case {
    const char* what;
    std::vector<mediaroom::TrackStats> stats;
    std::optional<ReceiveTotals> totals;
  };
  for (const auto& c : std::vector<Case>{
           {"one entry", {inbound("mic", 100, 3)}, ReceiveTotals{100, 3}},
           {"the last wins", {inbound("mic", 100, 3), inbound("mic", 120, 4)}, ReceiveTotals{120, 4}},
           {"negative loss", {inbound("mic", 100, -2)}, ReceiveTotals{100, 0}},
           {"others skipped",
            {inbound("other", 50, 1), sent, video, inbound("mic", 10, 0)},
            ReceiveTotals{10, 0}},
           {"none", {inbound("other", 50, 1), sent}, std::nullopt},
       }) {
    EXPECT_EQ(receive_totals(c.stats, "mic"), c.totals) << c.what;
  }
}

TEST(ReceiveStats, AFailedOrEmptyReportKeepsThePreviousTotals) {
  Locked<ReceiveTotals> kept(ReceiveTotals{100, 5});
  const Result<std::vector<mediaroom::TrackStats>> failed = fail("mediaroom: not connected");
  auto change = update_totals(kept, failed, "mic");
  EXPECT_EQ(change.before, (ReceiveTotals{100, 5}));
  EXPECT_EQ(change.now, (ReceiveTotals{100, 5}));
  EXPECT_EQ(kept.get(), (ReceiveTotals{100, 5}));

  change = update_totals(kept, std::vector<mediaroom::TrackStats>{inbound("other", 1, 1)}, "mic");
  EXPECT_EQ(kept.get(), (ReceiveTotals{100, 5}));

  change = update_totals(kept, std::vector<mediaroom::TrackStats>{inbound("mic", 250, 7)}, "mic");
  EXPECT_EQ(change.before, (ReceiveTotals{100, 5}));
  EXPECT_EQ(change.now, (ReceiveTotals{250, 7}));
  EXPECT_EQ(kept.get(), (ReceiveTotals{250, 7}));
}

TEST(ReceiveStats, TheLineCountsWhatArrivedSinceTheLastSample) {
  struct Case {
    const char* what;
    TotalsChange change;
    std::string line;
  };
  for (const auto& c : std::vector<Case>{
           {"nothing arrived",
            {{100, 5}, {100, 5}},
            "voice: from ann — speech 30 s, muffled 2 s, lost 0 of 0 packets"},
           {"some lost",
            {{100, 5}, {350, 9}},
            "voice: from ann — speech 30 s, muffled 2 s, lost 4 of 250 packets"},
           {"loss went down",
            {{100, 5}, {350, 2}},
            "voice: from ann — speech 30 s, muffled 2 s, lost 0 of 250 packets"},
           {"first sample",
            {{}, {80, 1}},
            "voice: from ann — speech 30 s, muffled 2 s, lost 1 of 80 packets"},
       }) {
    EXPECT_EQ(receive_stats_line("ann", 30, 2, c.change), c.line) << c.what;
  }
}

}  // namespace
}  // namespace brelk::voice
