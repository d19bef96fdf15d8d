#include "core/voice/receive_stats.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/log/log.h"
#include "platform/mediaroom/media_room_tasks.h"

namespace brelk::voice {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::voice";

std::uint64_t grown_by(std::uint64_t before, std::uint64_t now) {
  return now > before ? now - before : 0;
}

}  // namespace

std::optional<ReceiveTotals> receive_totals(const std::vector<mediaroom::TrackStats>& stats,
                                            const std::string& track_sid) {
  std::optional<ReceiveTotals> out;
  for (const auto& entry : stats) {
    if (entry.outbound || entry.kind != mediaroom::TrackKind::audio || entry.track_sid != track_sid) {
      continue;
    }
    out = ReceiveTotals{
        .packets_received = entry.packets,
        .packets_lost = static_cast<std::uint64_t>(std::max<std::int64_t>(entry.packets_lost, 0))};
  }
  return out;
}

TotalsChange update_totals(Locked<ReceiveTotals>& kept,
                           const Result<std::vector<mediaroom::TrackStats>>& report,
                           const std::string& track_sid) {
  const auto fresh = report ? receive_totals(*report, track_sid) : std::nullopt;
  return kept.with([&](ReceiveTotals& totals) {
    TotalsChange change{.before = totals, .now = fresh.value_or(totals)};
    totals = change.now;
    return change;
  });
}

std::string receive_stats_line(const std::string& identity, std::uint32_t speech_s, std::uint32_t muffled_s,
                               const TotalsChange& change) {
  return fmt::format("voice: from {} — speech {} s, muffled {} s, lost {} of {} packets", identity, speech_s,
                     muffled_s, grown_by(change.before.packets_lost, change.now.packets_lost),
                     grown_by(change.before.packets_received, change.now.packets_received));
}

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
