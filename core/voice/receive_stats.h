#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "base/runtime/task.h"
#include "core/voice/locked.h"
#include "core/voice/remote_audio.h"
#include "platform/mediaroom/media_room.h"

// A member's received voice summed up every 30 s in the log: speech, muffled speech, packet loss, the
// share of concealed audio and the average wait in the jitter buffer.
namespace brelk::voice {

// What one received audio track brought so far, as the media engine counts it.
struct ReceiveTotals {
  std::uint64_t packets_received = 0;
  std::uint64_t packets_lost = 0;  // a negative report counts as 0
  std::uint64_t samples_received = 0;
  std::uint64_t concealed_samples = 0;  // less those concealed in silence; 0 if that would be negative
  std::uint64_t jitter_buffer_emissions = 0;
  double jitter_buffer_delay_seconds = 0;  // cumulative
  bool operator==(const ReceiveTotals&) const = default;
};

// The track's totals in a statistics report: its last inbound entry; none when it has none.
std::optional<ReceiveTotals> receive_totals(const std::vector<mediaroom::TrackStats>& stats,
                                            const std::string& track_sid);

// Keeps the report's totals of the track in `kept` and returns those they replace. A failed report, or
// one without the track, leaves the kept totals as they are, so the next sample still counts from them.
struct TotalsChange {
  ReceiveTotals before;
  ReceiveTotals now;
};
TotalsChange update_totals(Locked<ReceiveTotals>& kept,
                           const Result<std::vector<mediaroom::TrackStats>>& report,
                           const std::string& track_sid);

// "voice: from <identity> — speech <s> s, muffled <s> s, lost <n> of <n> packets, concealed <%>%, jitter
// buffer <ms> ms", from what arrived between the two totals; a count that went down counts 0.
std::string receive_stats_line(const std::string& identity, std::uint32_t speech_s, std::uint32_t muffled_s,
                               const TotalsChange& change);

// One sample: asks the room for its statistics once, keeps the track's totals and logs the line.
rt::Task<void> report_receive_stats(std::shared_ptr<mediaroom::MediaRoom> room, std::string track_sid,
                                    std::string identity, SharedLocked<ReceiveTotals> totals,
                                    std::uint32_t speech_s, std::uint32_t muffled_s);

// The samples of one received voice track, each a task of its own on the runtime.
class TrackReceiveStats final : public ReceiveStatsStarter {
 public:
  TrackReceiveStats(std::shared_ptr<mediaroom::MediaRoom> room, std::string track_sid, rt::Executor executor)
      : room_(std::move(room)), track_sid_(std::move(track_sid)), executor_(std::move(executor)) {}

  void start(const std::string& identity, std::uint32_t speech_s, std::uint32_t muffled_s) override;

 private:
  std::shared_ptr<mediaroom::MediaRoom> room_;
  std::string track_sid_;
  rt::Executor executor_;
  SharedLocked<ReceiveTotals> totals_ = std::make_shared<Locked<ReceiveTotals>>();
};

}  // namespace brelk::voice
