/*
 * Checks the statistics from the inside out: picking a track's totals from a report, replacing the
 * kept totals, formatting the difference, and finally the whole coroutine against a recording
 * room. The small builders fill in just the figures a case needs and leave the rest at their
 * defaults, so an expected value also shows that nothing else was set.
 */
#include "core/voice/receive_stats.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/runtime/block_on.h"
#include "base/runtime/runtime.h"
#include "core/voice/test_media_room.h"

namespace brelk::voice {
namespace {

// Sets no kind and so relies on the default being audio; the video case has to change it
// explicitly.
mediaroom::TrackStats inbound(std::string sid, std::uint64_t packets, std::int64_t lost) {
  return {.track_sid = std::move(sid), .outbound = false, .packets = packets, .packets_lost = lost};
}

ReceiveTotals packets(std::uint64_t received, std::uint64_t lost) {
  return {.packets_received = received, .packets_lost = lost};
}

TEST(ReceiveStats, TheTracksLastInboundAudioEntryCounts) {
  // The sent and video entries carry the same track id as the wanted one, so only their direction
  // or kind can rule them out. Their larger counts would show at once if either slipped through.
  auto sent = inbound("mic", 900, 9);
  sent.outbound = true;
  auto video = inbound("mic", 800, 8);
  video.kind = mediaroom::TrackKind::video;
  auto decoded = inbound("mic", 100, 3);
  // Of 960 concealed samples 480 fell in silence, so the expected total is the other 480.
  decoded.samples_received = 48'000;
  decoded.concealed_samples = 960;
  decoded.silent_concealed_samples = 480;
  decoded.jitter_buffer_emitted = 95;
  decoded.jitter_buffer_delay_seconds = 2.5;
  auto more_silent_than_concealed = decoded;
  // 1000 silent against 960 concealed would be -40, which must come out as 0 and not wrap around.
  more_silent_than_concealed.silent_concealed_samples = 1000;
  struct Case {
    const char* what;
    std::vector<mediaroom::TrackStats> stats;
    std::optional<ReceiveTotals> totals;
  };
  for (const auto& c : std::vector<Case>{
           {"one entry", {inbound("mic", 100, 3)}, packets(100, 3)},
           {"the last wins", {inbound("mic", 100, 3), inbound("mic", 120, 4)}, packets(120, 4)},
           {"negative loss", {inbound("mic", 100, -2)}, packets(100, 0)},
           {"others skipped", {inbound("other", 50, 1), sent, video, inbound("mic", 10, 0)}, packets(10, 0)},
           {"none", {inbound("other", 50, 1), sent}, std::nullopt},
           {"decoded figures, less what was concealed in silence",
            {decoded},
            ReceiveTotals{.packets_received = 100,
            .packets_lost = 3,
            .samples_received = 48'000,
            .concealed_samples = 480,
            .jitter_buffer_emissions = 95,
            .jitter_buffer_delay_seconds = 2.5}},
           {"more in silence than concealed",
            {more_silent_than_concealed},
            ReceiveTotals{.packets_received = 100,
            .packets_lost = 3,
            .samples_received = 48'000,
            .concealed_samples = 0,
            .jitter_buffer_emissions = 95,
            .jitter_buffer_delay_seconds = 2.5}},
       }) {
    EXPECT_EQ(receive_totals(c.stats, "mic"), c.totals) << c.what;
  }
}

TEST(ReceiveStats, AFailedOrEmptyReportKeepsThePreviousTotals) {
  Locked<ReceiveTotals> kept(packets(100, 5));
  // A failed report must act like one without the track: `before` and `now` are equal and the kept
  // totals don't move.
  const Result<std::vector<mediaroom::TrackStats>> failed = fail("mediaroom: not connected");
  auto change = update_totals(kept, failed, "mic");
  EXPECT_EQ(change.before, packets(100, 5));
  EXPECT_EQ(change.now, packets(100, 5));
  EXPECT_EQ(kept.get(), packets(100, 5));

  change = update_totals(kept, std::vector<mediaroom::TrackStats>{inbound("other", 1, 1)}, "mic");
  EXPECT_EQ(kept.get(), packets(100, 5));

  // After two reports that brought nothing, the next good one still counts from 100 packets, so
  // the growth of 150 is not lost.
  change = update_totals(kept, std::vector<mediaroom::TrackStats>{inbound("mic", 250, 7)}, "mic");
  EXPECT_EQ(change.before, packets(100, 5));
  EXPECT_EQ(change.now, packets(250, 7));
  EXPECT_EQ(kept.get(), packets(250, 7));
}

// Builds totals with all six figures by position: packets received and lost, samples and those
// concealed, then emissions and their summed delay in seconds.
ReceiveTotals decoded(std::uint64_t received, std::uint64_t lost, std::uint64_t samples,
                      std::uint64_t concealed, std::uint64_t emissions, double delay_seconds) {
  return {.packets_received = received,
          .packets_lost = lost,
          .samples_received = samples,
          .concealed_samples = concealed,
          .jitter_buffer_emissions = emissions,
          .jitter_buffer_delay_seconds = delay_seconds};
}

TEST(ReceiveStats, TheLineCountsWhatArrivedSinceTheLastSample) {
  // The seconds of speech and of muffled speech are passed through as given, so this part is the
  // same for all cases and each row spells out only what depends on the totals.
  const std::string head = "voice: from ann — speech 30 s, muffled 2 s, ";
  struct Case {
    const char* what;
    TotalsChange change;
    std::string rest;
  };
  // In the row with some lost and concealed, 1920 of 120000 new samples give 1.6%, and 12.5 s over
  // 250 emissions give 50 ms. Where the sample count falls from 48000 to 40000, both differences
  // count as 0 and the divisor as 1, giving 0.0%. With no samples but 3 concealed, the same
  // divisor yields 300.0%. A delay of 0.0257 s without emissions is 25.7 ms, cut to 25 rather than
  // rounded.
  for (const auto& c : std::vector<Case>{
           {"nothing arrived",
            {decoded(100, 5, 4800, 10, 10, 0.2), decoded(100, 5, 4800, 10, 10, 0.2)},
            "lost 0 of 0 packets, concealed 0.0%, jitter buffer 0 ms"},
           {"first sample",
            {{}, decoded(80, 1, 38'400, 500, 75, 1.5)},
            "lost 1 of 80 packets, concealed 1.3%, jitter buffer 20 ms"},
           {"some lost and concealed",
            {decoded(100, 5, 48'000, 0, 100, 2.0), decoded(350, 9, 168'000, 1'920, 350, 14.5)},
            "lost 4 of 250 packets, concealed 1.6%, jitter buffer 50 ms"},
           {"loss went down",
            {decoded(100, 5, 48'000, 480, 100, 2.0), decoded(350, 2, 168'000, 480, 350, 7.0)},
            "lost 0 of 250 packets, concealed 0.0%, jitter buffer 20 ms"},
           {"counts that went down count 0",
            {decoded(100, 5, 48'000, 960, 100, 2.0), decoded(350, 9, 40'000, 480, 90, 1.0)},
            "lost 4 of 250 packets, concealed 0.0%, jitter buffer 0 ms"},
           {"no samples: concealed over 1",
            {decoded(0, 0, 0, 0, 0, 0), decoded(0, 0, 0, 3, 0, 0)},
            "lost 0 of 0 packets, concealed 300.0%, jitter buffer 0 ms"},
           {"no emissions: the delay over 1, the fraction dropped",
            {decoded(0, 0, 0, 0, 0, 0), decoded(0, 0, 0, 0, 0, 0.0257)},
            "lost 0 of 0 packets, concealed 0.0%, jitter buffer 25 ms"},
           {"very large delay capped",
            {{}, decoded(0, 0, 0, 0, 0, 1e300)},
            "lost 0 of 0 packets, concealed 0.0%, jitter buffer 18446744073709551615 ms"},
       }) {
    EXPECT_EQ(receive_stats_line("ann", 30, 2, c.change), head + c.rest) << c.what;
  }
}

// Whatever the log takes, the sample keeps the report's totals for the next one.
TEST(ReceiveStats, ASampleKeepsTheTotals) {
  auto room = std::make_shared<testing::RecordingMediaRoom>();
  auto entry = inbound("mic", 300, 4);
  // No silent share is set, so all 1920 concealed samples are expected in the kept totals.
  entry.samples_received = 144'000;
  entry.concealed_samples = 1'920;
  entry.jitter_buffer_emitted = 296;
  entry.jitter_buffer_delay_seconds = 5.92;
  room->set_stats(std::vector<mediaroom::TrackStats>{entry});
  // Starts from totals other than zero, so the check below shows that they were replaced and not
  // added to: 300 packets, not 400.
  auto totals = std::make_shared<Locked<ReceiveTotals>>(packets(100, 1));
  rt::Runtime runtime(1);
  // Waits for the coroutine to finish, so the totals can be read right afterwards.
  rt::block_on(runtime.executor(), report_receive_stats(room, "mic", "ann", totals, 30, 0), "sample");
  EXPECT_EQ(totals->get(), decoded(300, 4, 144'000, 1'920, 296, 5.92));

  // Runs the coroutine's failure path: it must still complete, and leave the totals of the first
  // sample in place.
  room->set_stats(fail("mediaroom: not connected"));
  rt::block_on(runtime.executor(), report_receive_stats(room, "mic", "ann", totals, 30, 0), "sample");
  EXPECT_EQ(totals->get(), decoded(300, 4, 144'000, 1'920, 296, 5.92));
}

}  // namespace
}  // namespace brelk::voice
