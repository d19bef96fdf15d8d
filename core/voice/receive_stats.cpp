/*
 * Works out what one received audio track brought between two samples and logs it as a line. Each
 * start() spawns a coroutine that fetches the room's statistics, picks out the track's totals,
 * swaps them for the kept ones and formats the difference. The kept totals carry over from one
 * sample to the next in a locked cell, because each sample is a task of its own.
 */
#include "core/voice/receive_stats.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "base/log/log.h"
#include "platform/mediaroom/media_room_tasks.h"

namespace brelk::voice {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::voice";

// Plain unsigned subtraction would wrap when a counter falls: from 100 to 90 must give 0, not a
// number near 2^64.
std::uint64_t grown_by(std::uint64_t before, std::uint64_t now) {
  return now > before ? now - before : 0;
}

// A NaN on either side fails the comparison and gives 0 as well.
double grown_by(double before, double now) {
  return now > before ? now - before : 0.0;
}

// Whole milliseconds, the fraction dropped; very large figures are capped.
std::uint64_t whole(double value) {
  // 2^64 is exact as a double, while the largest 64-bit integer is not and would round up to it.
  // Casting a value this large would be undefined behaviour, so the maximum is returned instead.
  constexpr double kBeyond = 18446744073709551616.0;  // 2^64
  // Negated so that NaN, which fails every such comparison, takes this way out too.
  if (!(value > 0))
    return 0;
  return value >= kBeyond ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(value);
}

}  // namespace

std::optional<ReceiveTotals> receive_totals(const std::vector<mediaroom::TrackStats>& stats,
                                            const std::string& track_sid) {
  std::optional<ReceiveTotals> out;
  for (const auto& entry : stats) {
    if (entry.outbound || entry.kind != mediaroom::TrackKind::audio || entry.track_sid != track_sid) {
      continue;
    }
    // A later match overwrites an earlier one, hence no early exit. A loss of -2 is raised to 0
    // before the cast, which would otherwise make it huge, and 960 concealed samples with 480 of
    // them silent leave 480.
    out = ReceiveTotals{
        .packets_received = entry.packets,
        .packets_lost = static_cast<std::uint64_t>(std::max<std::int64_t>(entry.packets_lost, 0)),
        .samples_received = entry.samples_received,
        .concealed_samples = grown_by(entry.silent_concealed_samples, entry.concealed_samples),
        .jitter_buffer_emissions = entry.jitter_buffer_emitted,
        .jitter_buffer_delay_seconds = entry.jitter_buffer_delay_seconds};
  }
  return out;
}

TotalsChange update_totals(Locked<ReceiveTotals>& kept,
                           const Result<std::vector<mediaroom::TrackStats>>& report,
                           const std::string& track_sid) {
  const auto fresh = report ? receive_totals(*report, track_sid) : std::nullopt;
  // Reading the old totals and storing the new ones happen in one step, so overlapping samples
  // don't count the same growth twice. Without fresh totals `before` equals `now`, and each
  // difference in the line comes out as 0.
  return kept.with([&](ReceiveTotals& totals) {
    TotalsChange change{.before = totals, .now = fresh.value_or(totals)};
    totals = change.now;
    return change;
  });
}

std::string receive_stats_line(const std::string& identity, std::uint32_t speech_s, std::uint32_t muffled_s,
                               const TotalsChange& change) {
  const auto& [before, now] = change;
  // The divisor becomes 1 when no samples arrived, which avoids dividing by zero. Normally 500
  // concealed of 38400 samples give 1.3%.
  const std::uint64_t samples = grown_by(before.samples_received, now.samples_received);
  const double concealed_pct =
      static_cast<double>(grown_by(before.concealed_samples, now.concealed_samples)) * 100.0 /
      static_cast<double>(samples == 0 ? 1 : samples);
  const std::uint64_t emissions = grown_by(before.jitter_buffer_emissions, now.jitter_buffer_emissions);
  const double waited = grown_by(before.jitter_buffer_delay_seconds, now.jitter_buffer_delay_seconds);
  // Seconds waited are spread over the emissions: 12.5 s over 250 of them is 50 ms each.
  const std::uint64_t jitter_buffer_ms =
      whole(waited * 1000.0 / static_cast<double>(emissions == 0 ? 1 : emissions));
  return fmt::format(
      "voice: from {} — speech {} s, muffled {} s, lost {} of {} packets, concealed {:.1f}%, jitter buffer "
      "{} ms",
      identity, speech_s, muffled_s, grown_by(before.packets_lost, now.packets_lost),
      grown_by(before.packets_received, now.packets_received), concealed_pct, jitter_buffer_ms);
}

// Takes its arguments by value because it goes on running after start() has returned, when a
// reference to the caller's identity might dangle. Its shared pointers keep the room and the
// totals alive until the line is logged.
rt::Task<void> report_receive_stats(std::shared_ptr<mediaroom::MediaRoom> room, std::string track_sid,
                                    std::string identity, SharedLocked<ReceiveTotals> totals,
                                    std::uint32_t speech_s, std::uint32_t muffled_s) {
  const auto report = co_await mediaroom::stats_task(std::move(room));
  const TotalsChange change = update_totals(*totals, report, track_sid);
  LOG_INFO("{}", receive_stats_line(identity, speech_s, muffled_s, change));
}

void TrackReceiveStats::start(const std::string& identity, std::uint32_t speech_s, std::uint32_t muffled_s) {
  rt::spawn(executor_, report_receive_stats(room_, track_sid_, identity, totals_, speech_s, muffled_s),
            "voice receive stats");
}

}  // namespace brelk::voice
